// Retry-After as servers send it: seconds or one of the three HTTP date forms.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "http/RetryAfter.h"

using namespace Telvora::UpdateManager;
using Clock = std::chrono::system_clock;

namespace {

// 1994-11-06T08:49:37Z, the date of the examples in the HTTP standard.
const Clock::time_point kNow = Clock::from_time_t(784111777);

TEST(RetryAfterTest, SecondsAndDatesGiveTheTimeToWaitFor)
{
    struct Case
    {
        const char* value;
        std::optional<std::chrono::seconds> after; // from kNow; none: refused
    };
    const std::vector<Case> cases = {
        {"0", std::chrono::seconds(0)},
        {"120", std::chrono::seconds(120)},
        {"000120", std::chrono::seconds(120)},
        {"86399", std::chrono::seconds(86399)},
        {"86400", std::chrono::seconds(86400)},
        {"999999999999999999999999", std::chrono::seconds(86400)}, // cut to a day, never overflowing
        {"Sun, 06 Nov 1994 08:51:37 GMT", std::chrono::seconds(120)},
        {"Sunday, 06-Nov-94 08:51:37 GMT", std::chrono::seconds(120)},
        {"Sun Nov  6 08:51:37 1994", std::chrono::seconds(120)},
        {"Sun, 06 Nov 1994 08:00:00 GMT", std::chrono::seconds(0)},       // past: now
        {"Tue, 08 Nov 1994 08:49:37 GMT", std::chrono::seconds(86400)},   // two days: cut to one
        {"Fri, 31 Dec 9999 23:59:59 GMT", std::chrono::seconds(86400)},   // beyond the clock's range: cut, no overflow
        {"Thu Jan  1 00:00:00 0001", std::chrono::seconds(0)},           // long past: now
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"1.5", std::nullopt},
        {" 120", std::nullopt},
        {"soon", std::nullopt},
        {"Sun, 06 Nov 1994 08:51:37 +0200", std::nullopt},
        {"Sun, 31 Feb 1994 08:51:37 GMT", std::nullopt},
        {"sun, 06 nov 1994 08:51:37 gmt", std::nullopt},
        {"Sun, 06 Nov 1994 08:51:37 GMT ", std::nullopt},
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
        {"Sun, 6 Nov 1994 08:51:37 GMT", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::optional<Clock::time_point> time = ParseRetryAfter(c.value, kNow);
        ASSERT_EQ(time.has_value(), c.after.has_value());
        if (time) {
            EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(*time - kNow), *c.after);
        }
    }
}

TEST(RetryAfterTest, TimesAreWrittenInUtcToTheSecond)
{
    EXPECT_EQ(RetryTimeText(kNow + std::chrono::milliseconds(1500)), "1994-11-06T08:49:38Z");
}

} // namespace
