#pragma once
// The application object that the toolkit drives: reads the command line, starts
// the look and feel and the main window, and decides at the end whether the
// product is started again.
#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "updater/UpdaterLookAndFeel.h"
#include "updater/UpdaterWindow.h"

namespace Telvora::Updater {

// Written while the application object lives, read by the entry point once the
// toolkit has shut down; only the main thread touches them.
extern std::vector<std::string> relaunchArguments; // as given after "--", UTF-8
extern bool relaunchOnExit;

class JUCEUpdaterApplication : public juce::JUCEApplication
{
public:
    JUCEUpdaterApplication();
    ~JUCEUpdaterApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    // Reads the toolkit's parameter list (not its argument); a usage error writes
    // the usage text and exits with code 1.
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;

private:
    std::string productSku;
    std::unique_ptr<UpdaterWindow> mainWindow;
    std::unique_ptr<UpdaterLookAndFeel> lookAndFeel;
};

} // namespace Telvora::Updater
