#pragma once
// The toolkit's X11 windows each run a frame timer at the display's refresh
// rate (100 Hz when the display reports none, as Xvfb and VNC servers do) that
// paints whatever was marked for repainting, and wakes the process as often
// when nothing was: the hidden log window's timer too. Here the frame timers
// of the windows made afterwards are slowed to once a second, a backstop; a
// RepaintPacer paints each window's changes at the display's own rate instead,
// and only while there are changes.
#include <juce_gui_basics/juce_gui_basics.h>

namespace Telvora::Updater {

// Slows the frame timers of windows created from now on (and of windows whose
// bounds change). Returns the frame interval in milliseconds at the display's
// own rate, for the pacers (on Windows, where nothing is slowed, that of a
// 60 Hz display; 0 would leave all painting to the toolkit). Call on the
// message thread; repeated calls return the first result.
int SlowFrameTimers();

// Has `probe`'s handleCommandMessage(0) called whenever the system asks `peer`
// to paint part of its window again (it was mapped, uncovered...).
void WatchExposes(juce::ComponentPeer& peer, juce::Component& probe);
void UnwatchExposes(juce::ComponentPeer& peer, juce::Component& probe);

} // namespace Telvora::Updater
