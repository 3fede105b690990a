#include "updater/FrameTimers.h"

#include <algorithm>
#include <cmath>

namespace juce {
// The toolkit's own hook on its X11 windows' expose events (its OpenGL module uses it).
void juce_LinuxAddRepaintListener(ComponentPeer* peer, Component* dummy);
void juce_LinuxRemoveRepaintListener(ComponentPeer* peer, Component* dummy);
} // namespace juce

namespace Telvora::Updater {

namespace {
// The frame timer's fallback when a display reports no rate.
const int kDefaultRateHz = 100;
// The rate left to the frame timers: they only catch what the pacers missed.
const double kBackstopRateHz = 1.0;

int SlowDown()
{
    // A window's frame timer runs at the rate of the display it is on, as the
    // display list says when the window is made or moved; the list is read
    // again from the X server only when the screens change.
    auto& displays = const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays());
    int fastest = 0;
    for (auto& display : displays.displays) {
        const int reported = static_cast<int>(std::lround(display.verticalFrequencyHz.value_or(0.0)));
        fastest = std::max(fastest, reported > 0 ? reported : kDefaultRateHz);
        display.verticalFrequencyHz = kBackstopRateHz;
    }
    return 1000 / (fastest > 0 ? fastest : kDefaultRateHz);
}
} // namespace

int SlowFrameTimers()
{
    static const int frameMs = SlowDown();
    return frameMs;
}

void WatchExposes(juce::ComponentPeer& peer, juce::Component& probe)
{
    juce::juce_LinuxAddRepaintListener(&peer, &probe);
}

void UnwatchExposes(juce::ComponentPeer& peer, juce::Component& probe)
{
    juce::juce_LinuxRemoveRepaintListener(&peer, &probe);
}

} // namespace Telvora::Updater
