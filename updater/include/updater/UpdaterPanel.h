#pragma once
// Content of the main window: a status text, a progress bar, and the buttons
// "Launch Installer" and "Quit" that appear once an installation has failed.
// It knows nothing of the update manager; its owner tells it what to show.
#include <functional>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "updater/ProgressView.h"

namespace Telvora::Updater {

class UpdaterPanel : public juce::Component, public juce::Button::Listener
{
public:
    UpdaterPanel(const std::string& name, std::function<void()> onLaunchInstaller, std::function<void()> onQuit);

    // A UTF-8 text for the label.
    void setMessage(const std::string& text);
    // 0 to 1 is a fraction of the work; a negative value shows an empty bar.
    void setProgress(double value);
    // true: the buttons replace the bar; false: the bar replaces the buttons.
    void showButtons(bool show);

    void resized() override;
    void buttonClicked(juce::Button* button) override;

private:
    // The value the bar shows; the bar is told of each change and repaints
    // only when what it shows changes.
    double progressValue = 0.0;
    juce::Label messageLabel;
    ProgressView progressBar;
    juce::TextButton launchInstallerButton;
    juce::TextButton quitButton;
    std::function<void()> onLaunchInstaller;
    std::function<void()> onQuit;

    JUCE_DECLARE_NON_COPYABLE(UpdaterPanel)
};

} // namespace Telvora::Updater
