// Back-off: a server that answers 429 or 503 with Retry-After is not asked
// again before the time it names, by any client of the process; one that keeps
// failing is asked again only after a random pause below a doubling bound.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Timestamp.h>

#include "http/HttpClient.h"
#include "http/RetryAfter.h"
#include "http/ServerBackoff.h"
#include "support/FaultServer.h"
#include "support/LogCapture.h"

using namespace Telvora::UpdateManager;
using namespace TestSupport;
using Clock = std::chrono::system_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

std::string HttpDate(Clock::time_point time)
{
    const auto micro = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    return Poco::DateTimeFormatter::format(Poco::Timestamp(micro), Poco::DateTimeFormat::HTTP_FORMAT);
}

TEST(ServerBackoffTest, TheFailurePauseIsFullJitterBelowADoublingCappedBound)
{
    const struct
    {
        unsigned failures;
        double unit;
        milliseconds pause;
    } cases[] = {
        {0, 0.99, milliseconds(0)},      {1, 0.99, milliseconds(0)},       // a single failure: at once
        {2, 0.0, milliseconds(0)},       {2, 0.5, milliseconds(1000)},     {2, 0.999, milliseconds(1998)},
        {3, 0.5, milliseconds(2000)},    {4, 0.5, milliseconds(4000)},     {10, 0.5, milliseconds(256000)},
        {11, 0.5, milliseconds(450000)}, {64, 0.999, milliseconds(899100)}, // capped at 15 minutes
        {4000000000u, 0.5, milliseconds(450000)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FailurePause(c.failures, c.unit), c.pause) << c.failures << " failures, " << c.unit;
}

TEST(ServerBackoffTest, FailuresInARowHoldTheServerAndAnAnswerEndsTheRow)
{
    ServerBackoff table;
    const Clock::time_point t0 = Clock::now();
    const Clock::time_point before = t0 - seconds(1);
    table.Failed("http://a:80", t0);
    EXPECT_EQ(table.HeldUntil("http://a:80", before), t0) << "one failure earns no pause";
    table.Failed("http://a:80", t0);
    const auto second = table.HeldUntil("http://a:80", before);
    ASSERT_TRUE(second);
    EXPECT_LT(*second - t0, seconds(2));
    table.Failed("http://a:80", t0);
    EXPECT_LT(*table.HeldUntil("http://a:80", before) - t0, seconds(4));
    EXPECT_FALSE(table.HeldUntil("http://b:80", before)) << "servers are held one by one";

    // Answered: the next failure is a first one again.
    const Clock::time_point t1 = t0 + std::chrono::hours(1);
    table.Answered("http://a:80");
    table.Failed("http://a:80", t1);
    EXPECT_FALSE(table.HeldUntil("http://a:80", t1));

    // A server's own time stands until it has passed, whatever comes after.
    table.Hold("http://a:80", t1 + seconds(60));
    table.Hold("http://a:80", t1 + seconds(10));
    table.Answered("http://a:80");
    EXPECT_EQ(table.HeldUntil("http://a:80", t1), t1 + seconds(60));
    EXPECT_FALSE(table.HeldUntil("http://a:80", t1 + seconds(60)));
}

// Both forms of Retry-After, on 429 and 503: the answer ends the request with
// one record naming the time; until then no client of the process sends a
// request to that server, and each such request says until when.
TEST(ServerBackoffTest, RetryAfterIsObeyedAndNothingIsSentBeforeIt)
{
    const Clock::time_point inAnHour = Clock::now() + std::chrono::hours(1);
    const struct
    {
        const char* status;
        std::string retryAfter;
    } cases[] = {
        {"503 Service Unavailable", "3600"},
        {"429 Too Many Requests", HttpDate(inAnHour)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        LogCapture log;
        FaultServer server({RawResponse(c.status, {"Retry-After: " + c.retryAfter, "Content-Length: 0"})});
        const Clock::time_point sent = Clock::now();
        HttpClient client;
        std::string text;
        EXPECT_FALSE(client.GetText(server.BaseUrl() + "/api", text));
        const auto until = client.GetRetryAfter();
        ASSERT_TRUE(until);
        // The seconds count from the answer; the date is the date (to the second).
        EXPECT_GE(*until, c.retryAfter == "3600" ? sent + seconds(3600) : inAnHour - seconds(1));
        EXPECT_LE(*until, Clock::now() + seconds(3600));
        EXPECT_EQ(log.Count("asks not to be asked again before " + RetryTimeText(*until)), 1u) << log.Text();

        for (int i = 0; i < 3; ++i) {
            HttpClient another;
            EXPECT_FALSE(another.GetText(server.BaseUrl() + "/api/other", text));
            EXPECT_EQ(another.GetRetryAfter(), until);
            EXPECT_EQ(another.GetTransferStatus(), TransferStatus::ConnectionFailed);
        }
        EXPECT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(log.Count("again before " + RetryTimeText(*until)), 4u) << log.Text();
    }
}

// Once the time has come the server is asked again.
TEST(ServerBackoffTest, TheServerIsAskedAgainOnceTheTimeHasCome)
{
    FaultServer server({RawResponse("503 Service Unavailable", {"Retry-After: 1", "Content-Length: 0"})});
    HttpClient client;
    std::string text;
    EXPECT_FALSE(client.GetText(server.BaseUrl() + "/api", text));
    ASSERT_TRUE(client.GetRetryAfter());
    const Clock::time_point until = *client.GetRetryAfter();
    EXPECT_FALSE(client.GetText(server.BaseUrl() + "/api", text));
    EXPECT_EQ(server.Requests().size(), 1u);

    std::this_thread::sleep_until(until + milliseconds(50));
    EXPECT_FALSE(client.GetText(server.BaseUrl() + "/api", text));
    EXPECT_EQ(server.Requests().size(), 2u);
}

// A 503 without Retry-After (or with one that is no time) is a failure of the
// server: the first is asked again at once.
TEST(ServerBackoffTest, WithoutAUsableRetryAfterTheFirstFailureIsRetriedAtOnce)
{
    for (const std::vector<std::string>& headers :
         {std::vector<std::string>{"Content-Length: 0"},
          std::vector<std::string>{"Retry-After: soon", "Content-Length: 0"}}) {
        FaultServer server({RawResponse("503 Service Unavailable", headers)});
        HttpClient client;
        std::string text;
        EXPECT_FALSE(client.GetText(server.BaseUrl() + "/api", text));
        EXPECT_FALSE(client.GetRetryAfter());
        EXPECT_FALSE(client.GetText(server.BaseUrl() + "/api", text));
        EXPECT_EQ(server.Requests().size(), 2u);
    }
}

} // namespace
