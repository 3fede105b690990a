#pragma once
// A periodic callback on the message thread, like juce::Timer, for a timer that
// runs all the time. On Linux the toolkit's timers go through its timer thread,
// which wakes for every due tick, posts a message that wakes the message thread
// and waits for the callback to come back: several wake-ups a tick. There this
// timer is a timerfd polled by the message thread's own event loop, one wake-up
// a tick; elsewhere it is a juce::Timer.
#include <functional>
#include <memory>

namespace Telvora::Updater {

class MessageThreadTimer
{
public:
    // `callback` runs on the message thread once per period while the timer
    // runs; ticks missed while the thread was busy are not made up for.
    explicit MessageThreadTimer(std::function<void()> callback);
    // Stops the timer: no callback runs after it.
    ~MessageThreadTimer();

    // Starts the timer, or starts its period again if it runs. The first
    // callback comes one period after the call. Message thread only.
    void start(int periodMs);
    // No callback runs after it, not even one already due. Message thread only;
    // the callback may call it.
    void stop();
    bool isRunning() const;

    MessageThreadTimer(const MessageThreadTimer&) = delete;
    MessageThreadTimer& operator=(const MessageThreadTimer&) = delete;

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace Telvora::Updater
