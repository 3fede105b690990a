#pragma once
// The main window, "Auto Update": drives one automatic update of one product and
// shows its progress through the panel. A 50 ms timer runs the update manager's
// periodic steps; the manager reports status changes back through OnEvent,
// synchronously, inside those steps.
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ProductSnapshot.h"
#include "ProductStatus.h"
#include "UpdateEvents.h"
#include "UpdateManager.h"
#include "common/EventSource.h"
#include "updater/LogWindow.h"
#include "updater/MessageThreadTimer.h"
#include "updater/RepaintPacer.h"
#include "updater/UpdaterPanel.h"

namespace Telvora::Updater {

class UpdaterWindow : public juce::DocumentWindow,
                      public IEventListener<UpdateManager::ProductChangedEvent>
{
public:
    using SecondaryWindow = LogWindow;

    // On the desktop but not visible until startUpdate.
    explicit UpdaterWindow(const std::string& sku);
    ~UpdaterWindow() override;

    // The title bar's close button, "Quit", a finished or failed update: asks the
    // application to quit; the window is deleted by the application's shutdown.
    void closeButtonPressed() override;

    // Starts the download and shows the window, or exits the process with code 1
    // when the product cannot be updated.
    virtual void startUpdate();
    // Stops the timer and stops listening to the update manager.
    virtual void stopUpdate();

    void OnEvent(const UpdateManager::ProductChangedEvent& event) override;

    // True once the product reached install complete; the application then
    // starts the product again.
    bool isRelaunchRequested() const { return relaunchRequested; }

private:
    // Every 50 ms on the message thread: the manager's periodic steps, then the
    // product's progress on the panel.
    void tick();

    // A snapshot of the one product's record; an empty table (never after
    // startUpdate) reads as a default snapshot, whose status the window ignores.
    UpdateManager::ProductSnapshot readProduct() const;

    // The panel's "Launch Installer": runs the installer with its own interface.
    void launchInstaller();

    UpdaterPanel panel;
    SecondaryWindow logWindow;
    UpdateManager::UpdateManager updateManager;
    bool closeRequested = false;
    std::string productSku;
    bool relaunchRequested = false;
    bool installLaunched = false;
    // Downloads started again because the verified installer was gone when it
    // was to run (another program removed it); bounded, so that it cannot loop.
    int downloadRestarts = 0;
    // Paints the window's changes; idle while nothing changes.
    RepaintPacer pacer{*this};
    // Runs tick; declared last, so that it stops before anything it uses goes.
    MessageThreadTimer ticker{[this] { tick(); }};

    JUCE_DECLARE_NON_COPYABLE(UpdaterWindow)
};

} // namespace Telvora::Updater
