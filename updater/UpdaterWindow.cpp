#include "updater/UpdaterWindow.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include <boost/log/core/core.hpp>

#include "common/Log.h"
#include "settings/InstallerPublisher.h"
#include "settings/ReleaseKeys.h"
#include "settings/ResourcesHost.h"

namespace Telvora::Updater {

using namespace Telvora::UpdateManager;

namespace {
const int panelWidth = 300;
const int panelHeight = 100;
const int timerIntervalMs = 50;
const int maxDownloadRestarts = 3;

// Ends the process at once with `code`. The update manager's worker threads (the
// product's downloader) are running by then, and std::exit would run static
// destructors under them (the channel loggers among them): what was logged is
// written out first, then the process ends without them.
[[noreturn]] void ExitAtOnce(int code)
{
    boost::log::core::get()->flush();
    CSingleton<CLog>::Destroy();
    std::cout.flush();
    std::_Exit(code);
}
} // namespace

UpdaterWindow::UpdaterWindow(const std::string& sku)
    : juce::DocumentWindow("Auto Update", juce::Colours::lightgrey, juce::DocumentWindow::closeButton, true),
      panel("main", [this] { launchInstaller(); }, [this] { closeButtonPressed(); }),
      logWindow("Log window"),
      // No scanner definition: nothing counts as installed, so the latest release is
      // always downloaded and installed.
      updateManager("", ResourcesHost(), BuiltInReleaseKeys(), BuiltInRootKeys(), BuiltInRootThreshold()),
      productSku(sku)
{
    updateManager.SetHttpsRequired(HttpsRequired());
    updateManager.SetInstallerPublisher(InstallerPublisher());
}

UpdaterWindow::~UpdaterWindow()
{
    ticker.stop();
    updateManager.RemoveListener(this);
}

void UpdaterWindow::startUpdate()
{
    panel.setBounds(0, 0, panelWidth, panelHeight);

    updateManager.SetProducts({productSku});
    // Not listening yet: the changes announced by the first refresh are not shown.
    updateManager.RefreshProduct(productSku);
    updateManager.AddListener(this);

    // The refresh always leaves a record for a requested SKU; should it not, there
    // is nothing to update either.
    ProductStatus status = ProductStatus::Unknown;
    try {
        const ProductSnapshot product = updateManager.GetProduct(productSku);
        // A staged release that has not reached this installation yet: there
        // is nothing to update for now, which is no failure.
        if (product.staged)
            ExitAtOnce(0);
        status = product.status;
    } catch (const std::out_of_range&) {
        ExitAtOnce(1);
    }
    // No answer from the server, a bad answer, or a release for another platform.
    if (status == ProductStatus::Error || status == ProductStatus::Unknown || status == ProductStatus::UnsupportedPlatform)
        ExitAtOnce(1);
    // Forced: whatever is on disk or installed, the latest release is fetched anew.
    if (!updateManager.LaunchDownload(productSku, true))
        ExitAtOnce(1);

    panel.setMessage("Downloading latest version...");
    // First, while the window is still hidden: an X11 window cannot change that
    // state, so the toolkit replaces it with a new one. Once shown (and the title
    // bar's change below shows it) that would be a flash and another window.
    setAlwaysOnTop(true);
    setUsingNativeTitleBar(true);
    centreWithSize(panelWidth, panelHeight);
    setVisible(true);
    setContentNonOwned(&panel, true);
    toFront(true);
    ticker.start(timerIntervalMs);
}

void UpdaterWindow::stopUpdate()
{
    ticker.stop();
    updateManager.RemoveListener(this);
}

void UpdaterWindow::tick()
{
    updateManager.Update();
    updateManager.ProcessInstallResults();

    const ProductSnapshot product = readProduct();
    switch (product.status) {
    case ProductStatus::DownloadInProgress:
        panel.setProgress(product.downloadProgress);
        break;
    case ProductStatus::DownloadFailed:
    case ProductStatus::Error:
        if (installLaunched) {
            // Repeated on every tick while the status stays.
            panel.setMessage("Install failed.");
            panel.showButtons(true);
        } else {
            closeRequested = true;
        }
        break;
    default:
        break;
    }

    if (closeRequested)
        closeButtonPressed();
}

void UpdaterWindow::OnEvent(const ProductChangedEvent&)
{
    const ProductSnapshot product = readProduct();
    switch (product.status) {
    case ProductStatus::UpdateNeeded:
        if (closeRequested) {
            // The installer ran and its files were discarded: the window is closing.
            break;
        }
        if (installLaunched) {
            // The installer was gone when its turn came: nothing ran. Fetch it
            // again rather than wait for a download that nobody started.
            if (downloadRestarts >= maxDownloadRestarts || !updateManager.LaunchDownload(productSku, true)) {
                panel.setProgress(0);
                panel.setMessage("Install failed.");
                panel.showButtons(true);
                break;
            }
            ++downloadRestarts;
            installLaunched = false;
            panel.showButtons(false);
        }
        panel.setMessage("Downloading latest version...");
        panel.setProgress(product.downloadProgress);
        break;
    case ProductStatus::DownloadInProgress:
        panel.setMessage("Downloading latest version...");
        panel.setProgress(product.downloadProgress);
        break;
    case ProductStatus::DownloadFailed:
    case ProductStatus::Error:
        panel.setProgress(0);
        if (installLaunched) {
            panel.setMessage("Install failed.");
            panel.showButtons(true);
        } else {
            panel.setMessage("Update failed.");
            closeRequested = true;
        }
        break;
    case ProductStatus::InstallerAvailable:
        // Only the first time: after a failed install the user decides.
        if (!installLaunched) {
            installLaunched = true;
            updateManager.LaunchInstall(productSku, true);
            panel.setMessage("Install in progress...");
            panel.setProgress(-1);
        }
        break;
    case ProductStatus::InstallInProgress:
        panel.setMessage("Install in progress...");
        break;
    case ProductStatus::InstallComplete:
        updateManager.DiscardInstaller(productSku);
        relaunchRequested = true;
        closeRequested = true;
        closeButtonPressed();
        break;
    default:
        std::cout << "Update status not handled: " << static_cast<int>(product.status);
        break;
    }
}

void UpdaterWindow::launchInstaller()
{
    updateManager.RefreshProduct(productSku);
    // With its own user interface this time. The buttons are hidden while it is
    // queued or running, so that it cannot be asked for twice; a failure shows
    // them again for another try.
    if (updateManager.LaunchInstall(productSku, false)) {
        panel.showButtons(false);
        panel.setMessage("Install in progress...");
        panel.setProgress(-1);
        setAlwaysOnTop(false); // let the installer's windows come in front
    }
}

void UpdaterWindow::closeButtonPressed()
{
    juce::JUCEApplication::quit();
}

ProductSnapshot UpdaterWindow::readProduct() const
{
    // The manager watches only this product, so its record is the first one.
    if (updateManager.GetProducts().empty())
        return {};
    return updateManager.GetProductAt(0);
}

} // namespace Telvora::Updater
