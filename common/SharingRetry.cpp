/*
 * Repeats an operation while the error it returns is a sharing violation, until it succeeds, fails
 * in another way or uses up the policy's limit. RetryWhileHeld reads the time and sleeps only
 * through the RetryClock it is given, and returns the last error with the attempts made and the
 * time waited, which Describe turns into text. The default limit is one process-wide atomic,
 * copied into a policy when DefaultSharingRetryPolicy is called.
 */
#include "common/SharingRetry.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace Telvora {

namespace {

std::atomic<int64_t> retryLimitMs{10000};

class SteadyClock : public RetryClock
{
public:
    std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
    void Pause(std::chrono::milliseconds pause) override { std::this_thread::sleep_for(pause); }
};

// Whole seconds read better in a record; a shortened limit shows its milliseconds.
std::string DurationText(std::chrono::milliseconds duration)
{
    // 10000 gives "10 s", 1500 gives "1500 ms" and 0 gives "0 ms".
    if (duration.count() > 0 && duration.count() % 1000 == 0)
        return std::to_string(duration.count() / 1000) + " s";
    return std::to_string(duration.count()) + " ms";
}

} // namespace

SharingRetryPolicy DefaultSharingRetryPolicy()
{
    SharingRetryPolicy policy;
    policy.limit = std::chrono::milliseconds(retryLimitMs.load());
    return policy;
}

void SetSharingRetryLimit(std::chrono::milliseconds limit)
{
    // A negative limit becomes 0, which still allows one attempt.
    retryLimitMs.store(std::max<int64_t>(limit.count(), 0));
}

RetryClock& SteadyRetryClock()
{
    static SteadyClock clock;
    return clock;
}

std::string SharingOutcome::Describe() const
{
    if (Succeeded())
        return {};
    if (StillHeld())
        return "held by another program for " + DurationText(waited) + ": " + SystemErrorText(error);
    return SystemErrorText(error);
}

SharingOutcome RetryWhileHeld(const std::function<SystemError()>& attempt, const SharingRetryPolicy& policy,
                              RetryClock& clock)
{
    SharingOutcome outcome;
    const auto start = clock.Now();
    const auto deadline = start + policy.limit;
    // At least 1 ms, because the attempt bound below divides by it.
    std::chrono::milliseconds pause = std::max(policy.firstPause, std::chrono::milliseconds(1));
    // Bounded by the pauses as well as by the clock: a clock that stands still
    // (or a limit too large for its type) cannot keep this going for ever.
    const int64_t maxAttempts = 2 + policy.limit.count() / pause.count();
    for (;;) {
        outcome.error = attempt();
        ++outcome.attempts;
        const auto now = clock.Now();
        outcome.waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - start);
        if (outcome.error == 0 || !IsSharingViolation(outcome.error) || now >= deadline ||
            outcome.attempts >= maxAttempts)
            return outcome;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // Cut to the time left, so that the last attempt falls near the deadline; a remainder
        // under 1 ms truncates to 0 and is raised to 1.
        clock.Pause(std::max(std::chrono::milliseconds(1), std::min(pause, left)));
        // With 10 ms first and 50 ms longest, the pauses run 10, 20, 40, 50, 50.
        pause = std::min(pause * 2, std::max(policy.longestPause, policy.firstPause));
    }
}

} // namespace Telvora
