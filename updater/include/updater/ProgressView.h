#pragma once
// The panel's progress bar: looks and behaves like the toolkit's ProgressBar
// drawn with the application's flat look (the percentage while the value lies
// between 0 and 1, an increase shown at up to 0.08 % per millisecond as the
// toolkit does), but without its 30 ms timer that repaints whether or not
// anything changed: it repaints only when the filled width or the text that it
// shows changes, and runs a timer only while it catches up with an increase.
#include <juce_gui_basics/juce_gui_basics.h>

namespace Telvora::Updater {

class ProgressView : public juce::Component, private juce::Timer
{
public:
    ProgressView();
    ~ProgressView() override;

    // 0 to 1 is a fraction of the work; anything else shows an empty bar without text.
    void setProgress(double value);
    // The value drawn now (it lags behind setProgress while an increase is shown).
    double getShownProgress() const { return shown; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    // What a value looks like on the bar at its current width.
    struct Look
    {
        int filledWidth = 0;
        juce::String text;
        bool operator==(const Look& other) const { return filledWidth == other.filledWidth && text == other.text; }
    };
    Look LookOf(double value) const;
    void Show(double value);
    void timerCallback() override;

    double target = 0.0;
    double shown = 0.0;
    Look drawn;
    juce::uint32 lastStep = 0;

    JUCE_DECLARE_NON_COPYABLE(ProgressView)
};

} // namespace Telvora::Updater
