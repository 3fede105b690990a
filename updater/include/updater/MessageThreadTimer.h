#pragma once
// A periodic callback on the message thread, like juce::Timer, for a timer that
// runs all the time. On Linux the toolkit's timers go through its timer thread,
// which wakes on every tick, posts a message to the message thread and wakes
// again when the callback has run: three or more wake-ups a tick, and ten a
// second on top however long the period is. There this timer is a timerfd
// polled by the message thread's own event loop, one wake-up a tick; elsewhere
// it is a juce::Timer.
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
