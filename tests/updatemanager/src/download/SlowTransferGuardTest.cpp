// When the slow-retrieval guard gives a transfer up, on a clock of our own.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "download/SlowTransferGuard.h"

using Telvora::UpdateManager::SlowDownloadLimit;
using Telvora::UpdateManager::SlowTransferGuard;
using std::chrono::milliseconds;

namespace {

// One question to the guard: atMs counts from the start of the transfer, and received is the total
// so far, not the gain since the sample before.
struct Sample
{
    int64_t atMs;
    int64_t received;
    bool tooSlow;
};

struct Case
{
    const char* name;
    SlowDownloadLimit limit;
    // Put to a single guard in this order, because a sample that meets the quota moves the start
    // of the stretch the later ones are judged by.
    std::vector<Sample> samples;
};

} // namespace

TEST(SlowTransferGuardTest, GivesUpOnlyAfterAWholeStretchBelowTheRate)
{
    const SlowDownloadLimit limit{1000, milliseconds(2000)}; // 2000 bytes due in every 2 s
    // In the third row 2000 bytes at 1500 ms meet the quota and start a new stretch there. At 3499
    // ms it is not over yet; at 3500 ms it is, with 3999 - 2000 = 1999 new bytes, one too few.
    const Case cases[] = {
        {"nothing at all", limit, {{1999, 0, false}, {2000, 0, true}}},
        {"one byte short of the quota", limit, {{1000, 1999, false}, {2000, 1999, true}}},
        {"the quota exactly starts a new stretch", limit, {{1500, 2000, false}, {3000, 2000, false},
                                                         {3499, 3999, false}, {3500, 3999, true}}},
        {"a burst, then a stall", limit, {{100, 500000, false}, {2099, 500000, false}, {2100, 500000, true}}},
        {"steady at the rate", limit, {{1000, 1000, false}, {2000, 2000, false}, {4000, 4000, false},
                                       {6000, 6000, false}}},
        {"turned off by a zero rate", {0, milliseconds(2000)}, {{60000, 0, false}}},
        {"turned off by a zero stretch", {1000, milliseconds(0)}, {{60000, 0, false}}},
        {"a rate below one byte per stretch still asks for a byte", {1, milliseconds(10)},
         {{10, 1, false}, {20, 1, true}}},
        {"a huge rate does not overflow", {INT64_MAX, milliseconds(INT64_MAX / 2)},
         {{1000, INT64_MAX / 4, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Time is passed in as an argument, so a sample at 60000 ms costs no waiting.
        const SlowTransferGuard::Clock::time_point start{};
        SlowTransferGuard guard(c.limit, start);
        for (const Sample& sample : c.samples) {
            SCOPED_TRACE("at " + std::to_string(sample.atMs) + " ms");
            EXPECT_EQ(guard.TooSlow(sample.received, start + milliseconds(sample.atMs)), sample.tooSlow);
        }
    }
}

TEST(SlowTransferGuardTest, DescribesTheLimitForTheLog)
{
    // A stretch of whole seconds is written in s, a shorter one of 500 ms in ms.
    EXPECT_EQ((SlowDownloadLimit{512, std::chrono::seconds(60)}).Describe(), "512 bytes per second for 60 s");
    EXPECT_EQ((SlowDownloadLimit{2048, milliseconds(500)}).Describe(), "2048 bytes per second for 500 ms");
    EXPECT_EQ(SlowDownloadLimit{}.Describe(), "512 bytes per second for 60 s");
}
