// install: hand a verified installer to the install thread and wait for its result.
#include <chrono>
#include <iostream>
#include <optional>
#include <thread>

#include "CliOutput.h"
#include "CliReport.h"
#include "Commands.h"
#include "common/PathText.h"

namespace Telvora {
namespace Cli {

namespace um = UpdateManager;

int RunInstall(const CliOptions& options)
{
    auto manager = MakeManager(options);
    if (!manager)
        return ExitFailure;
    const std::string& sku = options.skus.front();
    manager->SetProducts({sku});
    manager->RefreshProduct(sku);
    const std::optional<um::ProductSnapshot> product = DescribedProduct(*manager, sku);
    if (!product)
        return ExitFailure;
    const um::ProductStatus status = product->status;
    if (status == um::ProductStatus::UpToDate) {
        PrintError(sku + ": up to date (" + product->installedVersion + "), nothing to install");
        return ExitFailure;
    }
    if (!manager->LaunchInstall(sku, !options.interactive)) {
        PrintError(sku + ": no verified installer (status \"" + um::StatusName(status) +
                   "\"); run 'updatemanager-cli download " + sku + "' first");
        return ExitFailure;
    }
    Out() << Shown(sku) << ": installing " << Shown(Utf8FromPath(product->installerPath)) << std::endl;

    // The installer's own run time is not bounded: an interactive one waits for its user.
    um::ProductStatus now = manager->GetProduct(sku).status;
    while (um::InstallPending(now)) {
        manager->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        now = manager->GetProduct(sku).status;
    }
    // Takes the finished installer back from the install thread.
    manager->ProcessInstallResults();

    if (now == um::ProductStatus::InstallComplete) {
        Out() << Shown(sku) << ": installation complete" << std::endl;
        return ExitSuccess;
    }
    PrintError(sku + ": installation failed (status \"" + um::StatusName(now) + "\") " + DetailsHint());
    return ExitFailure;
}

} // namespace Cli
} // namespace Telvora
