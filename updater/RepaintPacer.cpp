#include "updater/RepaintPacer.h"

#include <memory>

#include "updater/FrameTimers.h"

namespace Telvora::Updater {

namespace {
// Frames painted after the last change: a paint put off because the X server
// had not yet taken the previous one is done in one of them.
const int kFramesAfterChange = 8;
} // namespace

class RepaintPacer::RepaintWatch : public juce::CachedComponentImage
{
public:
    RepaintWatch(RepaintPacer& pacer, juce::Component& window) : pacer(pacer), window(window) {}

    // Only a component inside another draws through its cached image; a
    // top-level window never does, but should it, it draws as usual.
    void paint(juce::Graphics& g) override { window.paintEntireComponent(g, false); }
    bool invalidateAll() override
    {
        pacer.wake();
        return true; // the repaint goes on to the native window as usual
    }
    bool invalidate(const juce::Rectangle<int>&) override
    {
        pacer.wake();
        return true;
    }
    void releaseResources() override {}

private:
    RepaintPacer& pacer;
    juce::Component& window;
};

RepaintPacer::RepaintPacer(juce::Component& window) : window(window), frameMs(SlowFrameTimers())
{
    if (frameMs <= 0)
        return; // the platform paints by itself
    // The window owns its cached image from here on.
    window.setCachedComponentImage(std::make_unique<RepaintWatch>(*this, window).release());
    followPeer();
}

RepaintPacer::~RepaintPacer()
{
    stopTimer();
    if (frameMs <= 0)
        return;
    if (watchedPeer != nullptr && window.getPeer() == watchedPeer)
        UnwatchExposes(*watchedPeer, probe);
    window.setCachedComponentImage(nullptr);
}

void RepaintPacer::wake()
{
    framesSinceWake = 0;
    if (!isTimerRunning())
        startTimer(frameMs);
}

void RepaintPacer::timerCallback()
{
    followPeer();
    if (auto* peer = window.getPeer())
        peer->performAnyPendingRepaintsNow();
    if (++framesSinceWake >= kFramesAfterChange)
        stopTimer();
}

void RepaintPacer::followPeer()
{
    juce::ComponentPeer* peer = window.getPeer();
    if (peer == watchedPeer)
        return;
    // The earlier native window is gone with its list of probes.
    watchedPeer = peer;
    if (peer != nullptr)
        WatchExposes(*peer, probe);
}

} // namespace Telvora::Updater
