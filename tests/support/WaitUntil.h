#pragma once
// Polling for what another thread or process brings about: a file appearing, a
// worker reaching a state, a record written.
#include <chrono>
#include <cstdint>
#include <thread>

namespace TestSupport {

// Asks `condition` until it answers true, sleeping `interval` between two
// questions, for at most `limit`. Bounded by count as well as by time: it asks
// at most limit / interval + 1 times, so a clock that stands still cannot
// keep it going. Returns whether the condition became true; it is asked once
// more after the time is up, so a condition met during the last sleep counts.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10),
               std::chrono::milliseconds interval = std::chrono::milliseconds(10))
{
    if (interval <= std::chrono::milliseconds::zero())
        interval = std::chrono::milliseconds(1);
    const int64_t rounds = limit.count() / interval.count() + 1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (int64_t round = 0; round < rounds; ++round) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(interval);
    }
    return static_cast<bool>(condition());
}

} // namespace TestSupport
