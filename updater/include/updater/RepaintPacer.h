#pragma once
// Paints a top-level window's changes at the display's frame rate while it has
// changes, and lets the process sleep otherwise (the window's own frame timer
// being slowed by SlowFrameTimers). Every repaint of the window or of a
// component inside it, and every expose of its native window, starts a short
// run of frames; the run ends a few frames after the last of them.
#include <juce_gui_basics/juce_gui_basics.h>

namespace Telvora::Updater {

class RepaintPacer : private juce::Timer
{
public:
    // `window` is on the desktop and outlives the pacer (a member of it).
    explicit RepaintPacer(juce::Component& window);
    ~RepaintPacer() override;

    // Something was marked for repainting: paint it within a frame.
    void wake();

private:
    // Told by the toolkit of every repaint that reaches the window.
    class RepaintWatch;
    // Told by the toolkit of every expose of the native window.
    class ExposeProbe : public juce::Component
    {
    public:
        explicit ExposeProbe(RepaintPacer& pacer) : pacer(pacer) {}
        void handleCommandMessage(int) override { pacer.wake(); }

    private:
        RepaintPacer& pacer;
    };

    void timerCallback() override;
    // The window's native window is made anew by some changes (its title bar,
    // always on top): the expose probe follows it.
    void followPeer();

    juce::Component& window;
    const int frameMs;
    ExposeProbe probe{*this};
    juce::ComponentPeer* watchedPeer = nullptr;
    int framesSinceWake = 0;

    JUCE_DECLARE_NON_COPYABLE(RepaintPacer)
};

} // namespace Telvora::Updater
