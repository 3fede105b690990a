#include "updater/UpdaterWindow.h"

#include <cstdlib>
#include <iostream>

namespace Telvora::Updater {

using namespace Telvora::UpdateManager;

namespace {
const int panelWidth = 300;
const int panelHeight = 100;
const int timerIntervalMs = 50;
} // namespace

UpdaterWindow::UpdaterWindow(const std::string& sku)
    : juce::DocumentWindow("Auto Update", juce::Colours::lightgrey, juce::DocumentWindow::closeButton, true),
      panel("main", [this] { launchInstaller(); }, [this] { closeButtonPressed(); }),
      logWindow("Log window"),
      // TODO(update manager): updateManager("", ResourcesHost()),
      productSku(sku)
{
}

UpdaterWindow::~UpdaterWindow()
{
    stopTimer();
    // TODO(update manager): updateManager.RemoveListener(this);
}

void UpdaterWindow::startUpdate()
{
    panel.setBounds(0, 0, panelWidth, panelHeight);

    // TODO(update manager):
    //     updateManager.SetProducts({productSku});
    //     updateManager.RefreshProduct(productSku);
    //     updateManager.AddListener(this);
    //     const ProductStatus status = updateManager.GetProduct(productSku).installer.GetStatus();
    //     if (status == Error || status == Unknown || status == UnsupportedPlatform)
    //         std::exit(1);
    //     if (!updateManager.LaunchDownload(productSku, true))
    //         std::exit(1);

    panel.setMessage("Downloading latest version...");
    setUsingNativeTitleBar(true);
    centreWithSize(panelWidth, panelHeight);
    setVisible(true);
    setContentNonOwned(&panel, true);
    toFront(true);
    setAlwaysOnTop(true);
    startTimer(timerIntervalMs);
}

void UpdaterWindow::stopUpdate()
{
    stopTimer();
    // TODO(update manager): updateManager.RemoveListener(this);
}

void UpdaterWindow::timerCallback()
{
    // TODO(update manager):
    //     updateManager.Update();
    //     updateManager.ProcessInstallResults();

    const ProductView product = readProduct();
    switch (product.status) {
    case DownloadInProgress:
        panel.setProgress(product.downloadProgress);
        break;
    case InstallInProgress:
        if (product.installProgress >= 0)
            panel.setProgress(product.installProgress);
        break;
    case DownloadFailed:
    case Error:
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
    const ProductView product = readProduct();
    switch (product.status) {
    case UpdateNeeded:
    case DownloadInProgress:
        panel.setMessage("Downloading latest version...");
        panel.setProgress(product.downloadProgress);
        break;
    case DownloadFailed:
    case Error:
        panel.setProgress(0);
        if (installLaunched) {
            panel.setMessage("Install failed.");
            panel.showButtons(true);
        } else {
            panel.setMessage("Update failed.");
            closeRequested = true;
        }
        break;
    case InstallerAvailable:
        // Only the first time: after a failed install the user decides.
        if (!installLaunched) {
            installLaunched = true;
            // TODO(update manager): updateManager.LaunchInstall(productSku, true);
            panel.setMessage("Install in progress...");
            panel.setProgress(-1);
        }
        break;
    case InstallInProgress:
        panel.setMessage("Install in progress...");
        if (product.installProgress >= 0)
            panel.setProgress(product.installProgress);
        break;
    case InstallComplete:
        // TODO(update manager): updateManager.DiscardInstaller(productSku);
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
    // TODO(update manager):
    //     updateManager.RefreshProduct(productSku);
    //     if (updateManager.LaunchInstall(productSku, false))
    //         setAlwaysOnTop(false); // let the installer's windows come in front
}

void UpdaterWindow::closeButtonPressed()
{
    juce::JUCEApplication::quit();
}

UpdaterWindow::ProductView UpdaterWindow::readProduct() const
{
    // TODO(update manager): read the record at position 0 of the manager's table:
    //     const ProductInfo& info = updateManager.GetProductAt(0);
    //     return {info.installer.GetStatus(), info.downloader->GetProgress(), info.installer.installProgress};
    // Until then the window stays in its downloading state at 0.
    return {DownloadInProgress, 0.0, -1.0};
}

} // namespace Telvora::Updater
