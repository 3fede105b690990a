#include "updater/MessageThreadTimer.h"

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#include <sys/timerfd.h>
#include <unistd.h>

#include <juce_events/juce_events.h>

namespace Telvora::Updater {

namespace {
itimerspec EveryMs(int periodMs)
{
    timespec period{};
    period.tv_sec = periodMs / 1000;
    period.tv_nsec = static_cast<long>(periodMs % 1000) * 1000000L;
    return itimerspec{period, period};
}

// What the event loop's callback needs. The loop keeps its own copy of the
// callback until it returns, and may still call it in the round in which the
// timer was stopped or destroyed (by another callback of that round): the
// callback then finds `running` false and leaves the descriptor alone, which
// is closed by then and whose number may belong to another file.
struct Ticks
{
    explicit Ticks(std::function<void()> callback) : callback(std::move(callback)) {}
    std::function<void()> callback;
    int fd = -1;
    bool running = false;
};
} // namespace

class MessageThreadTimer::Impl
{
public:
    explicit Impl(std::function<void()> callback) : ticks(std::make_shared<Ticks>(std::move(callback)))
    {
        ticks->fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (ticks->fd < 0)
            throw std::system_error(errno, std::generic_category(), "timerfd_create");
    }

    ~Impl()
    {
        stop();
        ::close(ticks->fd);
        ticks->fd = -1;
    }

    void start(int periodMs)
    {
        // Setting the time also drops the expirations not yet read.
        const itimerspec every = EveryMs(periodMs > 0 ? periodMs : 1);
        ::timerfd_settime(ticks->fd, 0, &every, nullptr);
        if (ticks->running)
            return;
        ticks->running = true;
        juce::LinuxEventLoop::registerFdCallback(ticks->fd, [ticks = ticks](int) { Tick(*ticks); });
    }

    void stop()
    {
        if (!ticks->running)
            return;
        ticks->running = false;
        juce::LinuxEventLoop::unregisterFdCallback(ticks->fd);
        const itimerspec never{};
        ::timerfd_settime(ticks->fd, 0, &never, nullptr);
    }

    bool isRunning() const { return ticks->running; }

private:
    static void Tick(Ticks& ticks)
    {
        if (!ticks.running)
            return;
        // Several expirations since the last read make one callback, as the
        // toolkit's timers do after a busy spell; none (the period was started
        // again since the poll) makes none.
        std::uint64_t expirations = 0;
        if (::read(ticks.fd, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations))
            return;
        ticks.callback();
    }

    std::shared_ptr<Ticks> ticks;
};

MessageThreadTimer::MessageThreadTimer(std::function<void()> callback)
    : impl(std::make_unique<Impl>(std::move(callback)))
{
}

MessageThreadTimer::~MessageThreadTimer() = default;

void MessageThreadTimer::start(int periodMs)
{
    impl->start(periodMs);
}

void MessageThreadTimer::stop()
{
    impl->stop();
}

bool MessageThreadTimer::isRunning() const
{
    return impl->isRunning();
}

} // namespace Telvora::Updater
