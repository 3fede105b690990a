#pragma once
// One time limit for a whole exchange with a server, on top of the time-out of
// each single read: a server that sends a byte just before every read would
// time out never trips the latter, and could hold a request for hours. The
// client and the sockets it makes share one; a single thread uses them.
#include <chrono>

#include <Poco/Timespan.h>

namespace Telvora {
namespace UpdateManager {

class RequestDeadline
{
public:
    using Clock = std::chrono::steady_clock;

    // `perRead`: how long one blocking read or connect may wait at most.
    explicit RequestDeadline(Poco::Timespan perRead);

    // From now on, everything must be done within `budget`.
    void Start(std::chrono::milliseconds budget);
    // No limit but the per-read time-out any more.
    void Stop();

    // Whether a started limit has run out.
    bool Passed() const;
    // How long the next blocking call may wait: the per-read time-out, or the
    // time left when that is shorter. Throws Poco::TimeoutException (as a read
    // that times out does) once the limit has run out.
    Poco::Timespan NextWait() const;
    // Whether a wait of `wait` was cut short by the limit rather than being the
    // per-read time-out.
    bool Shortened(const Poco::Timespan& wait) const { return wait < perRead; }

private:
    Poco::Timespan perRead;
    bool running = false;
    Clock::time_point end;
};

// Starts a limit for one scope and stops it at the scope's end, however it is left.
class DeadlineScope
{
public:
    DeadlineScope(RequestDeadline& deadline, std::chrono::milliseconds budget) : deadline(deadline)
    {
        deadline.Start(budget);
    }
    ~DeadlineScope() { deadline.Stop(); }
    DeadlineScope(const DeadlineScope&) = delete;
    DeadlineScope& operator=(const DeadlineScope&) = delete;

private:
    RequestDeadline& deadline;
};

} // namespace UpdateManager
} // namespace Telvora
