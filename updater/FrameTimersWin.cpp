#include "updater/FrameTimers.h"

namespace Telvora::Updater {

// The toolkit's frame timers are left as they are on Windows. Its windows paint
// what was marked for repainting on the monitor's vertical blank, which a thread
// of the toolkit waits for; where the system has no graphics output for the
// monitor (Wine on a virtual X display), no blank ever comes and a marked change
// is never painted. The pacers therefore paint the changes themselves at a
// typical display's 60 Hz; where the blank does come, they only paint a change
// a little sooner.
int SlowFrameTimers()
{
    return 16;
}

void WatchExposes(juce::ComponentPeer&, juce::Component&)
{
}

void UnwatchExposes(juce::ComponentPeer&, juce::Component&)
{
}

} // namespace Telvora::Updater
