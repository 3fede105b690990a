#pragma once
// The main window's second top-level window, titled "Log window": a frame on the
// desktop that is never shown and has no content.
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "updater/RepaintPacer.h"

namespace Telvora::Updater {

class LogWindow : public juce::DocumentWindow
{
public:
    // White background, all three title-bar buttons, on the desktop but hidden.
    explicit LogWindow(const std::string& title);
    ~LogWindow() override;

    // Hides the window; it stays alive and the application goes on.
    void closeButtonPressed() override;

private:
    // Paints the window, should it ever be shown; hidden, it never wakes.
    RepaintPacer pacer{*this};

    JUCE_DECLARE_NON_COPYABLE(LogWindow)
};

} // namespace Telvora::Updater
