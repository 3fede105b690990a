#pragma once
// The retry of operations on a file that another program holds, on a clock of
// the test's own: run by the POSIX tests and, with the same table, by the
// Windows ones, each with its system's error numbers.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/SharingRetry.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace TestCases {

using Telvora::SystemError;
using std::chrono::milliseconds;

#ifdef _WIN32
const SystemError kHeld = ERROR_SHARING_VIOLATION;
const SystemError kLocked = ERROR_LOCK_VIOLATION;
const SystemError kDeletePending = ERROR_DELETE_PENDING;
const SystemError kMissing = ERROR_FILE_NOT_FOUND;
const SystemError kDenied = ERROR_ACCESS_DENIED;
#else
const SystemError kHeld = EBUSY;
const SystemError kLocked = ETXTBSY;
const SystemError kDeletePending = EBUSY; // POSIX has no pending deletion: a busy file stands in
const SystemError kMissing = ENOENT;
const SystemError kDenied = EACCES;
#endif

// Time that passes only by the pauses asked for.
class FakeRetryClock : public Telvora::RetryClock
{
public:
    std::chrono::steady_clock::time_point Now() override { return now; }
    void Pause(milliseconds pause) override
    {
        pauses.push_back(pause.count());
        now += pause;
    }

    std::chrono::steady_clock::time_point now{};
    std::vector<long long> pauses;
};

struct SharingRetryCase
{
    const char* what;
    std::vector<SystemError> failures; // of the first attempts; the next one succeeds
    bool heldForEver;                  // every attempt fails with kHeld
    milliseconds limit;
    int attempts;
    std::vector<long long> pauses;
    SystemError error; // of the outcome
    const char* describes; // part of the outcome's text ("" when it succeeded)
};

inline const std::vector<SharingRetryCase>& SharingRetryCases()
{
    static const std::vector<SharingRetryCase> cases = {
        {"free at once", {}, false, milliseconds(10000), 1, {}, 0, ""},
        {"held twice, then free", {kHeld, kHeld}, false, milliseconds(10000), 3, {50, 100}, 0, ""},
        {"locked once, then free", {kLocked}, false, milliseconds(10000), 2, {50}, 0, ""},
        {"deletion pending, then gone", {kDeletePending, kDeletePending, kDeletePending}, false,
         milliseconds(10000), 4, {50, 100, 200}, 0, ""},
        {"missing is final at once", {kMissing}, false, milliseconds(10000), 1, {}, kMissing, ""},
        {"a real denial is final at once", {kDenied}, false, milliseconds(10000), 1, {}, kDenied, ""},
        {"held, then denied", {kHeld, kDenied}, false, milliseconds(10000), 2, {50}, kDenied, ""},
        {"held past the limit", {}, true, milliseconds(10000), 15,
         {50, 100, 200, 400, 800, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 450}, kHeld,
         "held by another program for 10 s: "},
        {"held past a shortened limit", {}, true, milliseconds(300), 4, {50, 100, 150}, kHeld,
         "held by another program for 300 ms: "},
        {"no wait at all", {}, true, milliseconds(0), 1, {}, kHeld, "held by another program for 0 ms: "},
    };
    return cases;
}

inline void RunSharingRetryCases()
{
    for (const SharingRetryCase& c : SharingRetryCases()) {
        FakeRetryClock clock;
        Telvora::SharingRetryPolicy policy;
        policy.limit = c.limit;
        size_t calls = 0;
        const Telvora::SharingOutcome outcome = Telvora::RetryWhileHeld(
            [&]() -> SystemError {
                const size_t call = calls++;
                if (c.heldForEver)
                    return kHeld;
                return call < c.failures.size() ? c.failures[call] : 0;
            },
            policy, clock);
        EXPECT_EQ(outcome.attempts, c.attempts) << c.what;
        EXPECT_EQ(static_cast<int>(calls), c.attempts) << c.what;
        EXPECT_EQ(clock.pauses, c.pauses) << c.what;
        EXPECT_EQ(outcome.error, c.error) << c.what;
        EXPECT_EQ(outcome.Succeeded(), c.error == 0) << c.what;
        EXPECT_EQ(outcome.StillHeld(), c.heldForEver) << c.what;
        const std::string text = outcome.Describe();
        if (c.error == 0) {
            EXPECT_EQ(text, "") << c.what;
        } else {
            // The holder's error in the system's own words, not a number.
            EXPECT_NE(text.find(c.describes), std::string::npos) << c.what << ": " << text;
            EXPECT_NE(text.find(Telvora::SystemErrorText(c.error)), std::string::npos) << c.what << ": " << text;
            EXPECT_EQ(text.find("error " + std::to_string(c.error)), std::string::npos) << c.what << ": " << text;
        }
    }
}

inline void CheckSharingErrorClasses()
{
    const struct
    {
        SystemError error;
        bool sharing;
    } cases[] = {
        {kHeld, true}, {kLocked, true}, {kDeletePending, true}, {kMissing, false}, {kDenied, false}, {0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Telvora::IsSharingViolation(c.error), c.sharing) << c.error;
}

} // namespace TestCases
