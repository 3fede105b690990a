#pragma once
// When each server may be asked again, for the whole process: a server that
// answered 429 or 503 with Retry-After is not asked before the time it named,
// and one that keeps failing is asked again only after a pause that doubles
// with each failure in a row, drawn at random below that bound (full jitter),
// so that many clients that failed together do not all come back together.
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>

namespace Telvora {
namespace UpdateManager {

// The bound of the pause after the second failure in a row, and its cap.
constexpr std::chrono::seconds kFirstFailurePause{2};
constexpr std::chrono::minutes kLongestFailurePause{15};

// The pause before a server that failed `failures` times in a row is asked
// again, for `unit` drawn uniformly from [0, 1): none after a single failure
// (a blip, or a caller's own retry), then a time below kFirstFailurePause,
// doubling with each further failure up to kLongestFailurePause.
std::chrono::milliseconds FailurePause(unsigned failures, double unit);

class ServerBackoff
{
public:
    using Clock = std::chrono::system_clock;

    // The one table of the process: every manager and download thread asks
    // the same servers.
    static ServerBackoff& Process();

    // The time before which `server` ("scheme://host:port") must not be
    // asked; none when it may be asked at `now`.
    std::optional<Clock::time_point> HeldUntil(const std::string& server, Clock::time_point now) const;
    // The server asked not to be asked before `until` (a later hold stands).
    void Hold(const std::string& server, Clock::time_point until);
    // The server could not be reached or failed (5xx, 429) without naming a
    // time: one more failure in a row, and the pause it earns.
    void Failed(const std::string& server, Clock::time_point now);
    // The server answered: its failures in a row start again from none.
    void Answered(const std::string& server);

private:
    struct Entry
    {
        Clock::time_point until;
        unsigned failures = 0;
    };

    mutable std::mutex mutex;
    std::map<std::string, Entry> servers;
    std::mt19937_64 random{std::random_device{}()};
};

} // namespace UpdateManager
} // namespace Telvora
