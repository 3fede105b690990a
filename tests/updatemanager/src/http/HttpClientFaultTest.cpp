// The HTTP client against answers no well-behaved server gives: cut bodies,
// missing lengths, broken Content-Range values, stalls, bodies that are not JSON.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>
#include <vector>

#include "http/HttpClient.h"
#include "support/FaultServer.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"

using namespace Telvora::UpdateManager;
using namespace TestSupport;
using boost::log::trivial::severity_level;

namespace {

// Reads until the client has no more data and returns the sum of the counts ReadChunk gave. The
// bound of 1000 rounds ends the test even if HasMoreData stays true without progress.
int64_t PullBody(HttpClient& client, std::ostream& out)
{
    int64_t total = 0;
    for (int i = 0; i < 1000 && client.HasMoreData(); ++i)
        total += client.ReadChunk(out);
    return total;
}

// Searching backwards from position 0 can match only at the start of the message, which makes
// rfind a prefix test. An empty prefix matches any message, so the tests pass "" to ask whether
// the internet channel has a record of that severity at all.
bool StartsAnyRecord(const LogCapture& log, severity_level severity, const std::string& prefix)
{
    for (const LogRecord& record : log.Records()) {
        if (record.channel == "internet" && record.severity == severity && record.message.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

// The server announces 1000 bytes and closes after 300. Those 300 are still handed out and
// counted, and only the transfer status tells that the body is incomplete.
TEST(HttpClientFaultTest, ConnectionClosedPartWayThroughTheBodyIsAFailedRead)
{
    FaultServer server({RawResponse("200 OK", {"Content-Length: 1000"}, std::string(300, 'x'))});
    HttpClient client;
    client.Request(server.BaseUrl() + "/installer.exe");
    ASSERT_TRUE(client.IsResponseOk());
    std::ostringstream out;
    EXPECT_EQ(300, PullBody(client, out));
    EXPECT_EQ(TransferStatus::ReadFailed, client.GetTransferStatus());
    EXPECT_FALSE(client.HasMoreData());
    // Progress stays at the share received, 300 of 1000, after the failure.
    EXPECT_DOUBLE_EQ(0.3, client.GetProgress());

    // The same client is used again: a failed transfer does not prevent a new request, and GetJson
    // refuses the cut answer too.
    boost::property_tree::ptree tree;
    EXPECT_FALSE(client.GetJson(server.BaseUrl() + "/doc", tree));
}

// With no announced length the total is -1 and the client takes the body as absent: the ten bytes
// the server sends are not read, and the transfer counts as complete.
TEST(HttpClientFaultTest, ResponseWithoutContentLengthHasNoBody)
{
    FaultServer server({RawResponse("200 OK", {"Content-Type: application/octet-stream"}, "some bytes")});
    HttpClient client;
    client.Request(server.BaseUrl() + "/file");
    ASSERT_TRUE(client.IsResponseOk());
    EXPECT_EQ(-1, client.GetTotalSize());
    EXPECT_FALSE(client.HasMoreData());
    EXPECT_EQ(TransferStatus::Complete, client.GetTransferStatus());
    // There is no total to divide by, so progress has to come out as a plain 0 rather than as a
    // negative or undefined number.
    const double progress = client.GetProgress();
    EXPECT_TRUE(std::isfinite(progress));
    EXPECT_EQ(0.0, progress);
}

// A 416 tells the full size in "Content-Range"; only an exact match of the local
// copy is a finished resource.
TEST(HttpClientFaultTest, RangeNotSatisfiableAnswers)
{
    struct Case
    {
        std::vector<std::string> headers;
        bool ok;
        std::string errorPrefix; // "" when no error record is expected
    };
    // All cases ask from byte 1500. A full size of 1500 means the local copy is whole; 1400 means
    // it is longer than the resource, which is refused without an error record, as is a value
    // without a slash. A size that is no 64-bit number is logged as a bad header, and a 416 with
    // no Content-Range as a server error.
    const Case cases[] = {
        {{"Content-Range: bytes */1500"}, true, ""},
        {{"Content-Range: bytes */1400"}, false, ""},
        {{"Content-Range: bytes */abc"}, false, "Bad response header: Content-Range: bytes */abc"},
        {{"Content-Range: bytes */99999999999999999999999"}, false,
         "Bad response header: Content-Range: bytes */99999999999999999999999"},
        {{"Content-Range: garbage"}, false, ""},
        {{}, false, "Connection to server error:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers.empty() ? "no Content-Range" : c.headers.front());
        std::vector<std::string> headers = c.headers;
        headers.push_back("Content-Length: 0");
        FaultServer server({RawResponse("416 Requested Range Not Satisfiable", headers)});
        LogCapture log;
        HttpClient client;
        // Stands for a local copy of 1500 bytes, the number the Content-Range size has to equal.
        client.SetStartOffset(1500);
        client.Request(server.BaseUrl() + "/file");
        EXPECT_EQ(c.ok, client.IsResponseOk());
        EXPECT_TRUE(std::isfinite(client.GetProgress()));
        if (c.ok) {
            // The total comes from the Content-Range value, as the answer itself has a length of
            // 0.
            EXPECT_EQ(1500, client.GetTotalSize());
            EXPECT_FALSE(client.HasMoreData());
            EXPECT_EQ(TransferStatus::Complete, client.GetTransferStatus());
        }
        if (c.errorPrefix.empty()) {
            EXPECT_FALSE(StartsAnyRecord(log, severity_level::error, "")) << log.Text();
        } else {
            EXPECT_TRUE(StartsAnyRecord(log, severity_level::error, c.errorPrefix)) << log.Text();
        }
        if (c.headers.empty()) {
            EXPECT_EQ(TransferStatus::ConnectionFailed, client.GetTransferStatus());
        }
    }
}

// A resumed request's answer is appended to the part on disk: only the part
// that was asked for, with sizes that add up, may be read as such. Any
// header value, however large or negative, is refused rather than overflow.
TEST(HttpClientFaultTest, AnswersToARangeRequestThatCannotBeAppended)
{
    struct Case
    {
        const char* name;
        std::string status;
        std::vector<std::string> headers;
        bool ok;
        // Where the body's first byte belongs in the file: 1000 for a 206 as asked, but 0 for a
        // 200, which sends the whole resource, so its bytes must not be appended to the part on
        // disk.
        int64_t bodyOffset;
        // The size of the whole resource, compared only for accepted answers. When the range ends
        // in "*" it is the offset plus the length, 1000 + 500 = 1500.
        int64_t total;
        std::string record; // the error record, "" when none
    };
    const std::string body(500, 'b');
    // The two last rows probe the length. 9223372036854775807 still fits an int64_t, but adding
    // the offset of 1000 would overflow; it is reported as a bad header. 99999999999999999999 does
    // not fit at all and ends as a server error instead.
    const Case cases[] = {
        {"206 as asked", "206 Partial Content", {"Content-Range: bytes 1000-1499/1500", "Content-Length: 500"}, true,
         1000, 1500, ""},
        {"206 of unknown full size", "206 Partial Content", {"Content-Range: bytes 1000-1499/*", "Content-Length: 500"},
         true, 1000, 1500, ""},
        {"206 from the wrong start", "206 Partial Content",
         {"Content-Range: bytes 0-499/1500", "Content-Length: 500"}, false, 1000, 1500,
         "Wrong range in response: Content-Range: bytes 0-499/1500 while bytes from 1000 were asked for"},
        {"206 longer than its range", "206 Partial Content",
         {"Content-Range: bytes 1000-1099/1500", "Content-Length: 500"}, false, 1000, 1500,
         "Wrong range in response: Content-Range: bytes 1000-1099/1500 does not match Content-Length: 500"},
        {"206 without a range", "206 Partial Content", {"Content-Length: 500"}, false, 1000, 1500,
         "Bad response header: Content-Range: "},
        {"206 with a malformed range", "206 Partial Content", {"Content-Range: bytes 1000-/1500", "Content-Length: 500"},
         false, 1000, 1500, "Bad response header: Content-Range: bytes 1000-/1500"},
        {"206 with a range past its end", "206 Partial Content",
         {"Content-Range: bytes 1000-1499/1200", "Content-Length: 500"}, false, 1000, 1500,
         "Bad response header: Content-Range: bytes 1000-1499/1200"},
        {"206 with a range in other units", "206 Partial Content",
         {"Content-Range: items 1000-1499/1500", "Content-Length: 500"}, false, 1000, 1500,
         "Bad response header: Content-Range: items 1000-1499/1500"},
        {"200: the whole resource", "200 OK", {"Content-Length: 500"}, true, 0, 500, ""},
        {"negative length", "206 Partial Content", {"Content-Range: bytes 1000-1499/1500", "Content-Length: -5"},
         false, 1000, 995, "Bad response header: Content-Length: -5"},
        {"length at the 64-bit limit", "200 OK", {"Content-Length: 9223372036854775807"}, false, 1000, -1,
         "Bad response header: Content-Length: 9223372036854775807"},
        {"length past the 64-bit limit", "200 OK", {"Content-Length: 99999999999999999999"}, false, 1000, -1,
         "Connection to server error:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultServer server({RawResponse(c.status, c.headers, body), std::chrono::milliseconds(0)});
        LogCapture log;
        HttpClient client;
        client.SetStartOffset(1000);
        client.Request(server.BaseUrl() + "/installer.exe");
        EXPECT_EQ(c.ok, client.IsResponseOk()) << log.Text();
        // Checked for refused answers too, since odd lengths must not turn progress into an
        // infinite or undefined number.
        EXPECT_TRUE(std::isfinite(client.GetProgress()));
        if (c.ok) {
            EXPECT_EQ(c.bodyOffset, client.GetBodyOffset());
            EXPECT_EQ(c.total, client.GetTotalSize());
            std::ostringstream out;
            EXPECT_EQ(500, PullBody(client, out));
            EXPECT_EQ(TransferStatus::Complete, client.GetTransferStatus());
        } else {
            // Nothing of a refused body is handed out.
            EXPECT_FALSE(client.HasMoreData());
            // ReadChunk is called although HasMoreData is false: the refusal must hold even for a
            // caller that does not ask first.
            std::ostringstream out;
            EXPECT_EQ(0, client.ReadChunk(out));
            EXPECT_EQ("", out.str());
        }
        if (c.record.empty()) {
            EXPECT_FALSE(StartsAnyRecord(log, severity_level::error, "")) << log.Text();
            // Without a problem the text is empty, matching the missing error record.
            EXPECT_EQ("", client.GetResponseProblem());
        } else {
            EXPECT_TRUE(StartsAnyRecord(log, severity_level::error, c.record)) << log.Text();
        }
    }
}

// A body is read up to its announced length and not a byte further, whatever
// the server sends after it.
TEST(HttpClientFaultTest, BytesBeyondTheAnnouncedLengthAreNeverRead)
{
    // The 700 surplus bytes follow the body directly, so they may already be in the client's
    // buffer when it reads the 300 that count.
    FaultServer server({RawResponse("200 OK", {"Content-Length: 300"}, std::string(300, 'a') + std::string(700, 'z')),
                        std::chrono::milliseconds(200)});
    HttpClient client;
    client.Request(server.BaseUrl() + "/installer.exe");
    ASSERT_TRUE(client.IsResponseOk());
    std::ostringstream out;
    // 300 bytes are less than one block of 8192, so the first call takes the whole body; the calls
    // after it must give 0 through both ways of reading.
    EXPECT_EQ(300, client.ReadChunk(out));
    EXPECT_EQ(0, client.ReadChunk(out));
    EXPECT_EQ(0, client.ReadArrived(out));
    EXPECT_FALSE(client.HasMoreData());
    EXPECT_EQ(std::string(300, 'a'), out.str());
    EXPECT_EQ(TransferStatus::Complete, client.GetTransferStatus());
}

// The announced length is right in both cases, so the transfer succeeds and only the parsing
// fails. Two records are expected: the general one, and one that starts with "Error: ".
TEST(HttpClientFaultTest, BodiesThatAreNotJson)
{
    const std::string bodies[] = {"{", "<html>Not here</html>"};
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        FaultServer server({RawResponse("200 OK", {"Content-Length: " + std::to_string(body.size())}, body)});
        LogCapture log;
        HttpClient client;
        boost::property_tree::ptree tree;
        EXPECT_FALSE(client.GetJson(server.BaseUrl() + "/api/resources/soft/X/windows/latest", tree));
        EXPECT_TRUE(log.Has("internet", severity_level::error, "Invalid json format Response"));
        EXPECT_TRUE(StartsAnyRecord(log, severity_level::error, "Error: ")) << log.Text();
    }
}

TEST(HttpClientFaultTest, NoServerIsAConnectionFailure)
{
    LogCapture log;
    HttpClient client;
    // Nothing listens on a free port, so the connection is refused. Request does not throw for
    // this: the caller learns it from the status and the log.
    client.Request("127.0.0.1:" + std::to_string(FindFreePort()) + "/file");
    EXPECT_FALSE(client.IsResponseOk());
    EXPECT_EQ(TransferStatus::ConnectionFailed, client.GetTransferStatus());
    EXPECT_FALSE(client.HasMoreData());
    EXPECT_TRUE(StartsAnyRecord(log, severity_level::error, "Connection to server error:")) << log.Text();
}

// A URL that cannot be parsed throws, unlike a network failure, which only shows in the state of
// the client.
TEST(HttpClientFaultTest, UnparseableUrlThrows)
{
    HttpClient client;
    EXPECT_ANY_THROW(client.Request("http://127.0.0.1:notaport/file"));
}

// A server that stops sending part way: the 10-second time-out ends the read.
TEST(HttpClientFaultTest, StalledBodyTimesOut)
{
    // Ten of 100 bytes come, then the connection stays open for 30 seconds. That is longer than
    // the time-out, so the read is ended by the client and not by a close from the server.
    FaultServer server(
        {RawResponse("200 OK", {"Content-Length: 100"}, std::string(10, 'x')), std::chrono::seconds(30)});
    HttpClient client;
    client.Request(server.BaseUrl() + "/file");
    ASSERT_TRUE(client.IsResponseOk());
    std::ostringstream out;
    // The bytes of a block cut short by the time-out may be dropped: the
    // download resumes from what was written.
    const int64_t read = PullBody(client, out);
    EXPECT_LE(read, 10);
    // Bytes that were dropped must not be counted either, as a resumed download relies on the
    // count matching what was written.
    EXPECT_EQ(read, static_cast<int64_t>(out.str().size()));
    EXPECT_EQ(TransferStatus::ReadFailed, client.GetTransferStatus());
    EXPECT_FALSE(client.HasMoreData());
}

// A server that sends its response head a byte now and then never lets a single
// read time out: the deadline ends the whole exchange instead, as a time-out
// does, with one record.
TEST(HttpClientFaultTest, TricklingResponseHeadEndsAtTheDeadline)
{
    const std::chrono::seconds limit(3);
    // At one byte per second the padding alone takes over 100 seconds, so the head cannot be
    // complete within the limit of 3 seconds.
    const std::string head = RawResponse(
        "200 OK", {"Content-Type: application/json", "X-Padding: " + std::string(100, 'p'), "Content-Length: 2"},
        "{}");
    for (const bool json : {true, false}) {
        SCOPED_TRACE(json ? "JSON request" : "download head");
        // A pause of one second between bytes stays well inside the time-out of a single read,
        // which leaves the deadline as the only thing that can end the exchange.
        FaultServer server({head, std::chrono::seconds(60), std::chrono::seconds(1)});
        LogCapture log;
        HttpClient client;
        client.SetDeadline(limit);
        const auto start = std::chrono::steady_clock::now();
        if (json) {
            boost::property_tree::ptree tree;
            EXPECT_FALSE(client.GetJson(server.BaseUrl() + "/api/resources/soft/X/windows/latest", tree));
        } else {
            client.SetStartOffset(1000);
            client.Request(server.BaseUrl() + "/installer.exe");
            EXPECT_FALSE(client.IsResponseOk());
        }
        const auto took = std::chrono::steady_clock::now() - start;
        // The lower bound shows that the client did not give up early. The upper one leaves 10
        // seconds for a busy machine and is still far below the time the whole head would need.
        EXPECT_GE(took, limit);
        EXPECT_LT(took, limit + std::chrono::seconds(10));
        EXPECT_EQ(TransferStatus::ConnectionFailed, client.GetTransferStatus());
        EXPECT_FALSE(client.HasMoreData());
        std::vector<std::string> errors;
        for (const LogRecord& record : log.Records()) {
            if (record.severity == severity_level::error)
                errors.push_back(record.message);
        }
        // The whole list is compared, so a JSON request may not add a second error, such as one
        // about invalid JSON, after the time-out.
        EXPECT_EQ(errors, std::vector<std::string>{"Connection to server error:Timeout"}) << log.Text();
    }
}

// The deadline ends with the head of a download: its body may take as long as
// it keeps coming.
TEST(HttpClientFaultTest, DownloadBodyOutlastsTheDeadline)
{
    // The head comes at once, followed by one byte every 200 ms; at that pace 1000 bytes take 200
    // seconds, so the body is still under way when the test stops reading.
    FaultServer server({RawResponse("200 OK", {"Content-Length: 1000"}), std::chrono::seconds(30)},
                       {"x", std::chrono::milliseconds(200)});
    HttpClient client;
    client.SetDeadline(std::chrono::seconds(1));
    client.Request(server.BaseUrl() + "/installer.exe");
    ASSERT_TRUE(client.IsResponseOk());
    std::ostringstream out;
    // Reading goes on for up to three times the deadline of one second, long enough for a deadline
    // that wrongly covered the body to strike.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int i = 0; i < 100 && std::chrono::steady_clock::now() < end && client.HasMoreData(); ++i)
        client.ReadAvailable(out);
    EXPECT_TRUE(client.HasMoreData());
    EXPECT_EQ(TransferStatus::Pending, client.GetTransferStatus());
    // About 15 bytes can come in 3 seconds; asking for 5 leaves room for a slow machine.
    EXPECT_GE(out.str().size(), 5u);
}

// A transfer given up part way keeps the bytes that have already arrived, and
// only those: reading them never waits for a server that has stopped sending.
TEST(HttpClientFaultTest, ReadArrivedTakesWhatHasArrivedWithoutWaiting)
{
    struct Case
    {
        const char* name;
        int64_t declared;
        int64_t sent;
        // Full blocks of 8192 bytes taken with ReadChunk before ReadArrived is tried.
        int chunksFirst;
        // What was sent less the blocks read before: 20000 - 8192 = 11808. In the last case 30000
        // - 8192 = 21808 is more than two blocks, so one call has to collect several.
        int64_t expectedArrived;
        // True while the server has sent less than it declared; the status must then still be
        // Pending, since a pause is no failure.
        bool moreAfter;
    };
    const Case cases[] = {
        {"server stalls after 20000 of 100000 bytes", 100000, 20000, 1, 20000 - 8192, true},
        {"nothing read yet", 100000, 20000, 0, 20000, true},
        {"server stalls right after the head", 100000, 0, 0, 0, true},
        {"the whole body has arrived", 30000, 30000, 1, 30000 - 8192, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body;
        // The pattern repeats every 26 bytes, which does not divide 8192, so a lost, doubled or
        // swapped block shows in the comparison.
        for (int64_t i = 0; i < c.sent; ++i)
            body += static_cast<char>('a' + i % 26);
        // The connection is held open past the client's time-out. If ReadArrived waited for more,
        // it would run into that time-out and the status would no longer be Pending.
        FaultServer server({RawResponse("200 OK", {"Content-Length: " + std::to_string(c.declared)}, body),
                            std::chrono::seconds(30)});
        HttpClient client;
        client.Request(server.BaseUrl() + "/installer.exe");
        ASSERT_TRUE(client.IsResponseOk());
        std::ostringstream out;
        for (int i = 0; i < c.chunksFirst; ++i)
            ASSERT_EQ(8192, client.ReadChunk(out));
        // The server wrote everything at once; give loopback a moment to deliver it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));

        EXPECT_EQ(c.expectedArrived, client.ReadArrived(out));
        // Compared as a plain bool, so a failure prints the number of bytes kept rather than two
        // texts of up to 30000 letters.
        EXPECT_TRUE(body == out.str()) << out.str().size() << " bytes kept";
        EXPECT_EQ(c.moreAfter, client.HasMoreData());
        EXPECT_EQ(c.moreAfter ? TransferStatus::Pending : TransferStatus::Complete, client.GetTransferStatus());
        // The position counts the bytes of both ways of reading, the blocks as well as what
        // ReadArrived took.
        EXPECT_EQ(static_cast<int64_t>(body.size()), client.GetPosition());
    }
}

} // namespace

// A resources answer far larger than any real one, or one that never ends,
// whether fast or trickling in just quicker than the time-out: the caller gets
// a refusal with a record, holds at most a bounded document, and is not kept
// waiting for ever.
void ExpectJsonRefused(const std::string& head, const FaultTrickle& trickle, const std::string& record)
{
    // The head is sent first and the trickle's bytes repeatedly after it, at the given interval;
    // an empty trickle adds nothing. The connection is held for 60 seconds, longer than the 30 the
    // client allows a JSON answer.
    FaultServer server({head, std::chrono::seconds(60)}, trickle);
    LogCapture log;
    HttpClient client;
    boost::property_tree::ptree tree;
    EXPECT_FALSE(client.GetJson(server.BaseUrl() + "/api/resources/soft/X/windows/latest", tree));
    EXPECT_TRUE(log.Has("internet", severity_level::error, record)) << log.Text();
    // The response head was accepted, so giving up on the body counts as a failed read and not as
    // a failed connection.
    EXPECT_EQ(TransferStatus::ReadFailed, client.GetTransferStatus());
    EXPECT_FALSE(client.HasMoreData());
}

TEST(HttpClientFaultTest, HugeOrEndlessJsonAnswersAreRefused)
{
    // The beginning of a valid answer, stopped inside a text. The x bytes that follow only
    // lengthen the name, so the document is never complete and no syntax error ends it early.
    const std::string opening = "{\"total\": 1, \"resources\": [{\"name\": \"";
    const std::string tooLarge = "Response too large: more than 1048576 bytes of JSON";
    // The announced length of 1000000000000 bytes is out of reach, so the end of the body cannot
    // stop the reading.
    const std::string endless = RawResponse("200 OK", {"Content-Length: 1000000000000"}, opening);
    {
        SCOPED_TRACE("huge");
        // 8 MiB, eight times the limit. The filler is this size less the opening, which makes the
        // announced length exact: the refusal is for size and not for a cut body.
        const std::size_t size = 8 * 1024 * 1024;
        ExpectJsonRefused(RawResponse("200 OK", {"Content-Length: " + std::to_string(size)},
                                      opening + std::string(size - opening.size(), 'x')),
                          {}, tooLarge);
    }
    {
        SCOPED_TRACE("endless and fast");
        // Sixteen pieces of 65536 bytes make 1048576, which together with the opening passes the
        // limit, so the size stops this answer long before the time does.
        ExpectJsonRefused(endless, {std::string(65536, 'x'), std::chrono::milliseconds(1)}, tooLarge);
    }
    {
        SCOPED_TRACE("endless and slow");
        // A byte every 2 seconds never lets a read time out and adds only about 15 bytes in 30
        // seconds. Neither the time-out nor the size limit applies, which leaves the limit on the
        // total time.
        ExpectJsonRefused(endless, {"x", std::chrono::seconds(2)}, "Response too slow: not complete after 30 seconds");
    }
}
