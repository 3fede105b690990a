/*
 * A titled window whose close button only hides it, so the object stays alive and can be shown
 * again.
 */
#include "updater/LogWindow.h"

namespace Telvora::Updater {

LogWindow::LogWindow(const std::string& title)
    : juce::DocumentWindow(juce::String::fromUTF8(title.c_str()), juce::Colours::white,
                           juce::DocumentWindow::allButtons, true)
{
}

LogWindow::~LogWindow() = default;

void LogWindow::closeButtonPressed()
{
    setVisible(false);
}

} // namespace Telvora::Updater
