// The progress display's texts: unit steps, unknown times, and a rate that
// follows the recent transfer.
#include <gtest/gtest.h>

#include <cmath>

#include "ProgressText.h"

using namespace Telvora::Cli;

TEST(ProgressTextTest, SizesAndDurations)
{
    EXPECT_EQ("0 B", FormatBytes(0));
    EXPECT_EQ("1023 B", FormatBytes(1023));
    EXPECT_EQ("1.00 KiB", FormatBytes(1024));
    EXPECT_EQ("20.0 MiB", FormatBytes(20.0 * 1024 * 1024));
    EXPECT_EQ("1.00 GiB", FormatBytes(1024.0 * 1024 * 1024));
    EXPECT_EQ("0:07", FormatDuration(7.2));
    EXPECT_EQ("12:34", FormatDuration(754));
    EXPECT_EQ("1:02:03", FormatDuration(3723));
    EXPECT_EQ("--:--", FormatDuration(-1));
    EXPECT_EQ("--:--", FormatDuration(INFINITY));
    EXPECT_EQ("--:--", FormatDuration(NAN));
}

TEST(ProgressTextTest, RateFollowsTheRecentWindowAndRestarts)
{
    using namespace std::chrono;
    TransferRate rate(seconds(2));
    const auto t0 = TransferRate::Clock::time_point{} + hours(1);
    EXPECT_EQ(0.0, rate.BytesPerSecond());
    rate.Add(t0, 0);
    EXPECT_EQ(0.0, rate.BytesPerSecond());
    // 1000 B/s for 10 s, then 5000 B/s: after 3 s the old pace has left the window.
    for (int s = 1; s <= 10; ++s)
        rate.Add(t0 + seconds(s), 1000 * s);
    EXPECT_DOUBLE_EQ(1000.0, rate.BytesPerSecond());
    for (int s = 1; s <= 3; ++s)
        rate.Add(t0 + seconds(10 + s), 10000 + 5000 * s);
    EXPECT_DOUBLE_EQ(5000.0, rate.BytesPerSecond());
    // A count that goes back (a forced restart) starts over.
    rate.Add(t0 + seconds(14), 0);
    EXPECT_EQ(0.0, rate.BytesPerSecond());
}

TEST(ProgressTextTest, BarLine)
{
    EXPECT_EQ("SKU1  [##########..........]  50.0%  512 B / 1.00 KiB  256 B/s  0:02 left",
              ProgressBarLine("SKU1", 0.5, 512, 1024, 256));
    // No rate yet: no estimate; a fraction out of range is clamped.
    EXPECT_EQ("SKU1  [####################] 100.0%  0 B / 0 B  0 B/s  --:-- left", ProgressBarLine("SKU1", 1.7, 0, 0, 0));
}
