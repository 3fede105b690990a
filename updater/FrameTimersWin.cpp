#include "updater/FrameTimers.h"

namespace Telvora::Updater {

// Left as the toolkit has it on Windows, where its windows follow the monitor's
// vertical blank through a thread of their own rather than a timer of the
// display list's rate.
int SlowFrameTimers()
{
    return 0;
}

void WatchExposes(juce::ComponentPeer&, juce::Component&)
{
}

void UnwatchExposes(juce::ComponentPeer&, juce::Component&)
{
}

} // namespace Telvora::Updater
