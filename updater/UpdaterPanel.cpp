/*
 * Lays out a message, a progress bar and two buttons, and passes clicks to the callbacks given at
 * construction. The bar and the buttons share the lower half and are shown in turn: the bar comes
 * first, and showButtons swaps them in either direction. An empty callback makes its button do
 * nothing.
 */
#include "updater/UpdaterPanel.h"

#include <algorithm>

namespace Telvora::Updater {

UpdaterPanel::UpdaterPanel(const std::string& name, std::function<void()> launchInstallerCallback,
                           std::function<void()> quitCallback)
    : juce::Component(juce::String::fromUTF8(name.c_str())),
      messageLabel("message", juce::String()),
      launchInstallerButton("Launch Installer"),
      quitButton("Quit"),
      onLaunchInstaller(std::move(launchInstallerCallback)),
      onQuit(std::move(quitCallback))
{
    messageLabel.setJustificationType(juce::Justification::centred);
    launchInstallerButton.addListener(this);
    quitButton.addListener(this);
    addAndMakeVisible(messageLabel);
    addAndMakeVisible(progressBar);
    // Added without being made visible, so the buttons stay hidden until showButtons(true).
    addChildComponent(launchInstallerButton);
    addChildComponent(quitButton);
}

void UpdaterPanel::setMessage(const std::string& text)
{
    messageLabel.setText(juce::String::fromUTF8(text.c_str()), juce::sendNotificationAsync);
}

void UpdaterPanel::setProgress(double value)
{
    progressValue = value;
    progressBar.setProgress(value);
}

void UpdaterPanel::showButtons(bool show)
{
    progressBar.setVisible(!show);
    launchInstallerButton.setVisible(show);
    quitButton.setVisible(show);
}

void UpdaterPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // At height 100 the bar is 30 high and spans 45 to 75; the buttons end on the same
    // three-quarter line.
    const int barHeight = std::min(h / 2, 30);
    messageLabel.setBounds(0, 0, w, h / 2);
    progressBar.setBounds(10, 3 * h / 4 - barHeight, w - 20, barHeight);
    // Each button is 110 wide and centred on a quarter line: at width 400 they start at 45 and
    // 245.
    launchInstallerButton.setBounds(w / 4 - 55, 3 * h / 4 - 24, 110, 24);
    quitButton.setBounds(3 * w / 4 - 55, 3 * h / 4 - 24, 110, 24);
}

void UpdaterPanel::buttonClicked(juce::Button* button)
{
    if (button == &launchInstallerButton) {
        if (onLaunchInstaller)
            onLaunchInstaller();
    } else if (button == &quitButton) {
        if (onQuit)
            onQuit();
    }
}

} // namespace Telvora::Updater
