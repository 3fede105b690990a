#include "updater/MessageThreadTimer.h"

#include <utility>

#include <juce_events/juce_events.h>

namespace Telvora::Updater {

// The toolkit's own timer: the descriptor that the other platforms' version
// hands to the message thread's event loop has no counterpart here.
class MessageThreadTimer::Impl : public juce::Timer
{
public:
    explicit Impl(std::function<void()> callback) : callback(std::move(callback)) {}
    ~Impl() override { stopTimer(); }
    void timerCallback() override { callback(); }

private:
    std::function<void()> callback;
};

MessageThreadTimer::MessageThreadTimer(std::function<void()> callback)
    : impl(std::make_unique<Impl>(std::move(callback)))
{
}

MessageThreadTimer::~MessageThreadTimer() = default;

void MessageThreadTimer::start(int periodMs)
{
    impl->startTimer(periodMs);
}

void MessageThreadTimer::stop()
{
    impl->stopTimer();
}

bool MessageThreadTimer::isRunning() const
{
    return impl->isTimerRunning();
}

} // namespace Telvora::Updater
