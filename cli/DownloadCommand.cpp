// download: launch the products' downloads and drive the update manager every
// 50 ms until each one is verified, failed or stopped by Ctrl-C, showing the
// progress as a bar on a terminal and as plain lines otherwise.
#include <chrono>
#include <iostream>
#include <map>
#include <optional>
#include <thread>

#include "CliOutput.h"
#include "CliReport.h"
#include "Commands.h"
#include "ProgressText.h"
#include "StopSignal.h"
#include "common/PathText.h"
#include "common/Terminal.h"

namespace Telvora {
namespace Cli {
namespace {

namespace um = UpdateManager;
using Clock = std::chrono::steady_clock;

const auto kTick = std::chrono::milliseconds(50);

// One product being downloaded: what the display needs.
struct Transfer
{
    um::ProductSnapshot product; // as of the last step
    int lastDecile = -1;
};

double BytesOf(const Transfer& transfer)
{
    return transfer.product.downloadProgress * static_cast<double>(transfer.product.size);
}

// Decides, per product, whether a download is needed; launches it. False when
// the product cannot be downloaded (already printed).
bool Launch(um::UpdateManager& manager, const std::string& sku, bool force, std::map<std::string, Transfer>& transfers)
{
    const std::optional<um::ProductSnapshot> product = DescribedProduct(manager, sku);
    if (!product)
        return false;
    const um::ProductStatus status = product->status;
    if (status == um::ProductStatus::UpToDate) {
        Out() << Shown(sku) << ": up to date (" << Shown(product->installedVersion) << "), nothing to download"
              << std::endl;
        return true;
    }
    if (status == um::ProductStatus::UnsupportedPlatform) {
        PrintError(sku + ": release " + product->latestVersion + " does not support this system");
        return false;
    }
    if (status == um::ProductStatus::InstallerAvailable && !force) {
        Out() << Shown(sku) << ": already downloaded and verified: "
              << Shown(Utf8FromPath(product->installerPath)) << std::endl;
        return true;
    }
    if (!manager.LaunchDownload(sku, force)) {
        PrintError(sku + ": cannot download in status \"" + um::StatusName(manager.GetProduct(sku).status) +
                   "\" " + DetailsHint());
        return false;
    }
    transfers[sku].product = manager.GetProduct(sku);
    return true;
}

class ProgressDisplay
{
public:
    explicit ProgressDisplay(bool terminal) : terminal(terminal) {}

    void Show(std::map<std::string, Transfer>& transfers)
    {
        const auto now = Clock::now();
        double bytes = 0;
        double total = 0;
        for (auto& [sku, transfer] : transfers) {
            bytes += BytesOf(transfer);
            total += static_cast<double>(transfer.product.size);
            if (!terminal)
                PlainLine(sku, transfer);
        }
        rate.Add(now, static_cast<int64_t>(bytes));
        if (!terminal || now - lastDrawn < std::chrono::milliseconds(200))
            return;
        lastDrawn = now;
        const std::string label = transfers.size() == 1 ? Shown(transfers.begin()->first)
                                                        : std::to_string(transfers.size()) + " downloads";
        const std::string line =
            ProgressBarLine(label, total > 0 ? bytes / total : 0.0, bytes, total, rate.BytesPerSecond());
        // Redrawn in place; the padding wipes a longer previous line.
        Out() << '\r' << line << std::string(drawnWidth > line.size() ? drawnWidth - line.size() : 0, ' ')
              << std::flush;
        drawnWidth = std::max(drawnWidth, line.size());
    }

    // Ends the bar's line before other output.
    void Finish()
    {
        if (terminal && drawnWidth > 0) {
            Out() << std::endl;
            drawnWidth = 0;
        }
    }

private:
    // A line per tenth of the file, for logs and pipes.
    void PlainLine(const std::string& sku, Transfer& transfer)
    {
        const double fraction = transfer.product.downloadProgress;
        const int decile = static_cast<int>(fraction * 10.0);
        if (decile <= transfer.lastDecile)
            return;
        transfer.lastDecile = decile;
        Out() << Shown(sku) << ": " << decile * 10 << "% (" << static_cast<int64_t>(BytesOf(transfer)) << " of "
              << transfer.product.size << " bytes)" << std::endl;
    }

    bool terminal;
    TransferRate rate;
    Clock::time_point lastDrawn{};
    size_t drawnWidth = 0;
};

bool AnyInProgress(const std::map<std::string, Transfer>& transfers)
{
    for (const auto& [sku, transfer] : transfers) {
        if (transfer.product.status == um::ProductStatus::DownloadInProgress)
            return true;
    }
    return false;
}

} // namespace

int RunDownload(const CliOptions& options)
{
    auto manager = MakeManager(options);
    if (!manager)
        return ExitFailure;
    manager->SetProducts({options.skus.begin(), options.skus.end()});

    int result = ExitSuccess;
    std::map<std::string, Transfer> transfers;
    for (const std::string& sku : options.skus) {
        manager->RefreshProduct(sku);
        if (!Launch(*manager, sku, options.force, transfers))
            result = ExitFailure;
    }
    if (transfers.empty())
        return result;

    // Records are stable from here on: no refresh happens while downloading.
    StopSignal stop;
    ProgressDisplay display(IsStdoutTerminal());
    bool stopped = false;
    while (AnyInProgress(transfers)) {
        if (stop.Requested() && !stopped) {
            stopped = true;
            display.Finish();
            // Waits for each worker to end its block, so the partial file is
            // consistent and the next run resumes it.
            for (const auto& [sku, transfer] : transfers)
                manager->StopDownload(sku, true);
        }
        manager->Update();
        for (auto& [sku, transfer] : transfers)
            transfer.product = manager->GetProduct(sku);
        display.Show(transfers);
        if (AnyInProgress(transfers))
            std::this_thread::sleep_for(kTick);
    }
    display.Finish();

    for (const auto& [sku, transfer] : transfers) {
        switch (transfer.product.status) {
        case um::ProductStatus::InstallerAvailable:
            Out() << Shown(sku) << ": downloaded and verified: " << Shown(Utf8FromPath(transfer.product.installerPath))
                  << std::endl;
            break;
        case um::ProductStatus::DownloadPaused:
            PrintError(sku + ": download stopped at " + FormatBytes(BytesOf(transfer)) +
                       "; run the same command again to resume");
            result = ExitFailure;
            break;
        default:
            PrintError(sku + ": download failed " + DetailsHint());
            result = ExitFailure;
            break;
        }
    }
    return result;
}

} // namespace Cli
} // namespace Telvora
