// The HTTP client against a real nginx: whole and resumed downloads, the
// server's own 206 and 416 answers, URL forms, connection reuse, credentials.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "http/BodyBuffer.h"
#include "http/HttpClient.h"
#include "support/HostPath.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"
#include "support/TempDir.h"

using namespace Telvora::UpdateManager;
using namespace TestSupport;
using boost::log::trivial::severity_level;

namespace {

// Drives HttpClient through a request, a status check and body reads, then compares what arrived
// with a generated byte pattern and with what the server logged. Every test gets its own fixture
// object, hence its own nginx, document root and access log, so log lines can be counted from one.
// Bodies are pulled in two ways: ReadBody writes chunks to a stream, while RoomBuffer lends memory
// to be filled in place and tracks the position the client should report. A start offset is set
// before Request, because it decides whether a Range header goes out.
const int64_t kFileSize = 20000;

// Byte i is (i * 7 + i / 251) % 256. The division breaks the 256-byte period of the first term:
// byte 0 is 0, but byte 256 is (1792 + 1) % 256 = 1. Data delivered at a wrong offset therefore
// shows up in a comparison, even when it is off by a whole 256-byte block.
std::string Pattern(int64_t size)
{
    std::string bytes;
    for (int64_t i = 0; i < size; ++i)
        bytes += static_cast<char>((i * 7 + i / 251) % 256);
    return bytes;
}

// Pulls the body as a downloader does, bounded in count.
int64_t ReadBody(HttpClient& client, std::ostream& out)
{
    int64_t total = 0;
    // The bound ends the loop if the client goes on reporting data without delivering it. A
    // 20000-byte body takes at least three reads of up to 8192 bytes.
    for (int i = 0; i < 10000 && client.HasMoreData(); ++i) {
        int64_t n = client.ReadChunk(out);
        // EXPECT rather than ASSERT, since the ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_LE(n, 8192);
        total += n;
    }
    return total;
}

// A destination that lends rooms of a fixed size and records how they were used.
class RoomBuffer : public BodyBuffer
{
public:
    RoomBuffer(std::size_t roomSize, int64_t start) : roomSize(roomSize), start(start) {}

    char* Space(std::size_t& size) override
    {
        // Each call wipes the room and may move it, so received bytes have to be committed before
        // the next call.
        room.assign(roomSize, '\0');
        size = roomSize;
        return roomSize == 0 ? nullptr : room.data();
    }
    void Commit(std::size_t count) override
    {
        EXPECT_LE(count, room.size());
        // Just the committed bytes are kept: 100 bytes received into a room of 5000 add 100, and
        // none of the zero filler.
        bytes.append(room.data(), count);
    }
    // Counts from the start of the resource, not of this transfer: with start 12345 and 3000 bytes
    // committed it gives 15345, which is comparable with the client's GetPosition.
    int64_t Position() const override { return start + static_cast<int64_t>(bytes.size()); }

    std::string bytes;

private:
    std::size_t roomSize;
    int64_t start;
    std::string room;
};

// The connection number nginx logged for the n-th request.
std::string ConnectionOf(const std::string& line) { return line.substr(0, line.find(' ')); }

class HttpClientTest : public ::testing::Test
{
protected:
    // Members are initialised before this body runs, so the server object exists before the files
    // do. That works because nginx opens documents and the password file when a request needs
    // them; they just have to be in place before the first request.
    HttpClientTest()
    {
        WriteFile(root / "file.bin", content);
        WriteFile(root / "empty.bin", "");
        WriteFile(root / "doc.json", "{\"a\": \"1\"}");
        WriteFile(root / "index.html", "<html></html>");
        WriteFile(root / "private" / "doc.json", "{\"secret\": \"yes\"}");
        // At 16k per second these 65536 bytes take around four seconds, long enough for another
        // thread to watch the transfer.
        WriteFile(root / "slow" / "big.bin", Pattern(65536));
        // nginx's own "{PLAIN}" password scheme keeps the test free of hashing tools.
        WriteFile(conf / "htpasswd", "alice:{PLAIN}s3cret\n");
    }

    // Declaration order matters here: the server's initialiser uses both directories, so they must
    // come first. Destruction runs in reverse, so the server goes before the directories it serves
    // from.
    TempDir root{"http-root"};
    TempDir conf{"http-conf"};
    const std::string content = Pattern(kFileSize);
    NginxServer server{root.Path(), "location /private/ { auth_basic \"updates\"; auth_basic_user_file " +
                                        HostPath(conf / "htpasswd") + "; }\n" +
                                        "location /slow/ { limit_rate 16k; }\n"};
    std::string Url(const std::string& path) const { return server.BaseUrl() + path; }
};

TEST_F(HttpClientTest, StreamsAWholeFileInBlocks)
{
    HttpClient client;
    client.SetStartOffset(0);
    client.Request(Url("/file.bin"));
    ASSERT_TRUE(client.IsResponseOk());
    EXPECT_EQ(kFileSize, client.GetTotalSize());
    // A good status alone does not complete the transfer; it stays Pending until the body has been
    // read.
    EXPECT_EQ(TransferStatus::Pending, client.GetTransferStatus());

    std::ostringstream out;
    EXPECT_EQ(kFileSize, ReadBody(client, out));
    EXPECT_EQ(TransferStatus::Complete, client.GetTransferStatus());
    EXPECT_EQ(content, out.str());
    EXPECT_EQ(kFileSize, client.GetPosition());
    EXPECT_DOUBLE_EQ(1.0, client.GetProgress());
    EXPECT_FALSE(client.HasMoreData());
    // The quoted field after the status holds the request's Range header, and nginx logs a dash
    // for an absent one. Start offset 0 must therefore send no Range at all.
    EXPECT_TRUE(server.AccessLogHas("\"GET /file.bin HTTP/1.1\" 200 \"-\""));
}

TEST_F(HttpClientTest, ResumesAPartialFileWithARangeRequest)
{
    TempDir local("http-local");
    const auto partial = local / "file.bin";
    const int64_t offset = 12345;
    WriteFile(partial, content.substr(0, offset));

    HttpClient client;
    client.SetStartOffset(offset);
    client.Request(Url("/file.bin"));
    ASSERT_TRUE(client.IsResponseOk());
    // The total is that of the whole resource, although the 206 body carries just 20000 - 12345 =
    // 7655 bytes.
    EXPECT_EQ(kFileSize, client.GetTotalSize());
    {
        // Append mode puts the new bytes behind the partial copy. The enclosing block closes the
        // stream, which flushes it, before the file is read back for comparison.
        std::ofstream out(partial.string(), std::ios::binary | std::ios::app);
        EXPECT_EQ(kFileSize - offset, ReadBody(client, out));
        EXPECT_EQ(kFileSize, client.GetPosition());
    }
    EXPECT_EQ(TransferStatus::Complete, client.GetTransferStatus());
    EXPECT_DOUBLE_EQ(1.0, client.GetProgress());
    EXPECT_EQ(content, ReadFile(partial));
    EXPECT_TRUE(server.AccessLogHas("\" 206 \"bytes=12345-\""));
}

// Received in place, the body is the same whatever room the destination lends,
// never more than the room or the limit per read, and never past the end.
TEST_F(HttpClientTest, ReceivesInPlaceIntoTheRoomItIsLent)
{
    // The cases let either the room or the limit be the smaller one, then start mid-file and at
    // the last byte, where a single byte at offset 19999 remains.
    const struct
    {
        std::size_t room;
        int64_t limit;
        int64_t offset;
    } cases[] = {{1, 8192, 0}, {7, 8192, 0}, {5000, 8192, 0}, {256 * 1024, 4096, 0}, {256 * 1024, 256 * 1024, 0},
                 {3000, 256 * 1024, 12345}, {256 * 1024, 256 * 1024, kFileSize - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("room " + std::to_string(c.room) + ", limit " + std::to_string(c.limit) + ", from " +
                     std::to_string(c.offset));
        HttpClient client;
        client.SetStartOffset(c.offset);
        client.Request(Url("/file.bin"));
        ASSERT_TRUE(client.IsResponseOk());
        RoomBuffer into(c.room, c.offset);
        // A room of one byte needs 20000 reads for the whole file, so the bound has to stay above
        // that number.
        for (int i = 0; i < 30000 && client.HasMoreData(); ++i) {
            const int64_t n = client.ReadAvailable(into, c.limit);
            EXPECT_LE(n, std::min<int64_t>(c.limit, static_cast<int64_t>(c.room)));
            // Checked after every read, so the client's position may neither run ahead of the
            // committed bytes nor lag behind them.
            EXPECT_EQ(client.GetPosition(), into.Position());
        }
        EXPECT_EQ(TransferStatus::Complete, client.GetTransferStatus());
        EXPECT_EQ(content.substr(static_cast<std::size_t>(c.offset)), into.bytes);
        EXPECT_EQ(kFileSize, client.GetPosition());
        EXPECT_DOUBLE_EQ(1.0, client.GetProgress());
    }
}

TEST_F(HttpClientTest, ReceivesNothingWhenTheDestinationHasNoRoom)
{
    HttpClient client;
    client.Request(Url("/file.bin"));
    ASSERT_TRUE(client.IsResponseOk());
    RoomBuffer full(0, 0);
    // No room gives a return of 0 without moving the position. A zero is thus not a sign of the
    // end of the body; HasMoreData and the transfer status tell that.
    EXPECT_EQ(0, client.ReadAvailable(full, 8192));
    EXPECT_EQ(0, client.GetPosition());
    // Nothing was lost: the body is still whole for a destination with room.
    RoomBuffer into(8192, 0);
    for (int i = 0; i < 100 && client.HasMoreData(); ++i)
        client.ReadAvailable(into, 8192);
    EXPECT_EQ(content, into.bytes);
}

// What nginx answers to a range at or beyond the end of the file.
TEST_F(HttpClientTest, RangeAtOrBeyondTheEnd)
{
    struct Case
    {
        int64_t offset;
        bool ok;
        int64_t total;
    };
    // Both offsets get a 416, and the offset decides its meaning: 20000 equals the total, so
    // nothing is left to fetch and the response counts as good; 1048576 exceeds it, so the
    // response is refused. The total is reported as 20000 either way, not as the length of the
    // error page.
    const Case cases[] = {
        {kFileSize, true, kFileSize}, // the local copy is already whole
        {1048576, false, kFileSize},  // the local copy is larger than the resource
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        HttpClient client;
        client.SetStartOffset(c.offset);
        client.Request(Url("/file.bin"));
        EXPECT_EQ(c.ok, client.IsResponseOk());
        EXPECT_EQ(c.total, client.GetTotalSize());
        if (c.ok) {
            EXPECT_FALSE(client.HasMoreData());
            EXPECT_EQ(TransferStatus::Complete, client.GetTransferStatus());
            EXPECT_DOUBLE_EQ(1.0, client.GetProgress());
        }
        EXPECT_TRUE(server.AccessLogHas("\" 416 \"bytes=" + std::to_string(c.offset) + "-\""));
    }
}

// Dividing position by total would be 0 / 0 here. Progress stays at 0 even though the transfer is
// Complete, so a caller has to judge completion by the status and not by progress reaching 1.
TEST_F(HttpClientTest, EmptyResourceHasProgressZeroNotNaN)
{
    HttpClient client;
    client.Request(Url("/empty.bin"));
    ASSERT_TRUE(client.IsResponseOk());
    std::ostringstream out;
    EXPECT_EQ(0, ReadBody(client, out));
    EXPECT_EQ(TransferStatus::Complete, client.GetTransferStatus());
    EXPECT_EQ(0, client.GetTotalSize());
    EXPECT_EQ(0.0, client.GetProgress());
}

TEST_F(HttpClientTest, UrlFormsAndRequestTargets)
{
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.Port());
    struct Case
    {
        std::string url;
        std::string requestLine;
    };
    const Case cases[] = {
        {hostPort + "/doc.json", "GET /doc.json HTTP/1.1"},        // no scheme: plain HTTP is put in front
        {"HTTP://" + hostPort + "/doc.json", "GET /doc.json HTTP/1.1"}, // scheme in capitals used as is
        {"hTtP://" + hostPort + "/doc.json?x=1", "GET /doc.json?x=1 HTTP/1.1"},
        {"http://" + hostPort, "GET / HTTP/1.1"}, // empty path: target "/"
        {hostPort, "GET / HTTP/1.1"},
    };
    size_t requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        HttpClient client;
        client.Request(c.url);
        EXPECT_TRUE(client.IsResponseOk());
        // Each case makes one request, so the n-th case expects n lines in the log and finds its
        // own request in the last one.
        const auto lines = server.AccessLogLines(++requests);
        ASSERT_EQ(requests, lines.size());
        EXPECT_NE(std::string::npos, lines.back().find("\"" + c.requestLine + "\" 200"));
    }
}

TEST_F(HttpClientTest, GetJsonReadsADocumentAndRefusesA404)
{
    HttpClient client;
    boost::property_tree::ptree tree;
    ASSERT_TRUE(client.GetJson(Url("/doc.json"), tree));
    EXPECT_EQ("1", tree.get<std::string>("a"));

    LogCapture log;
    boost::property_tree::ptree missing;
    EXPECT_FALSE(client.GetJson(Url("/nothing.json"), missing));
    EXPECT_TRUE(missing.empty());
    // The 404 page is not JSON either. The missing parse message shows that the document was
    // refused for its status and not for its content.
    EXPECT_FALSE(log.Contains("Invalid json format Response"));
    EXPECT_TRUE(log.Has("internet", severity_level::debug, "Response: Status:404\n"));
}

TEST_F(HttpClientTest, KeepsTheConnectionForTheSameServerAndReconnectsAfterAnother)
{
    TempDir otherRoot("http-other");
    WriteFile(otherRoot / "doc.json", "{}");
    NginxServer other(otherRoot.Path());

    HttpClient client;
    boost::property_tree::ptree tree;
    ASSERT_TRUE(client.GetJson(Url("/doc.json"), tree));
    ASSERT_TRUE(client.GetJson(Url("/doc.json"), tree));
    ASSERT_TRUE(client.GetJson(other.BaseUrl() + "/doc.json", tree));
    ASSERT_TRUE(client.GetJson(Url("/doc.json"), tree));

    // Three lines, because the request to the other server goes to that server's own log. The
    // first two share a connection; the third has a new one, since the visit to the other server
    // ended the reuse.
    const auto lines = server.AccessLogLines(3);
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(ConnectionOf(lines[0]), ConnectionOf(lines[1]));
    EXPECT_EQ(' ', lines[1][ConnectionOf(lines[1]).size()]);
    EXPECT_EQ("2", lines[1].substr(ConnectionOf(lines[1]).size() + 1, 1)); // second request on it
    EXPECT_NE(ConnectionOf(lines[1]), ConnectionOf(lines[2]));
}

// Bodies left unread (an error page, the page of a 416) must not be taken for
// the next response on the same connection.
TEST_F(HttpClientTest, RequestAfterAnUnreadBodySucceeds)
{
    HttpClient client;
    boost::property_tree::ptree tree;
    EXPECT_FALSE(client.GetJson(Url("/nothing.json"), tree));
    EXPECT_TRUE(client.GetJson(Url("/doc.json"), tree));

    // An offset equal to the file size draws a 416 that counts as success. Its error page is still
    // not offered as data, so HasMoreData is false and the page stays unread before the next
    // request.
    client.SetStartOffset(kFileSize);
    client.Request(Url("/file.bin"));
    EXPECT_TRUE(client.IsResponseOk());
    EXPECT_FALSE(client.HasMoreData());
    client.SetStartOffset(0);
    EXPECT_TRUE(client.GetJson(Url("/doc.json"), tree));
    EXPECT_EQ("1", tree.get<std::string>("a"));
}

TEST_F(HttpClientTest, BasicCredentialsFromTheUrlAndNoPasswordInTheLog)
{
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.Port());
    LogCapture log;
    HttpClient client;
    boost::property_tree::ptree tree;
    ASSERT_TRUE(client.GetJson("http://alice:s3cret@" + hostPort + "/private/doc.json", tree));
    EXPECT_EQ("yes", tree.get<std::string>("secret"));
    EXPECT_FALSE(client.GetJson("alice:wrong@" + hostPort + "/private/doc.json", tree));
    // Runs after a successful login on the same client: credentials from an earlier URL must not
    // be carried over to a URL without any.
    EXPECT_FALSE(client.GetJson(Url("/private/doc.json"), tree));

    EXPECT_TRUE(log.Has("internet", severity_level::info, "Query: /private/doc.json"));
    EXPECT_TRUE(log.Has("internet", severity_level::info, "Authenticate with: alice"));
    EXPECT_TRUE(log.Contains("URI:http://alice@" + hostPort + "/private/doc.json\n"));
    EXPECT_TRUE(log.Contains("URI Authority:alice@" + hostPort + "\n"));
    EXPECT_TRUE(log.Contains("URI UserInfo:alice\n"));
    EXPECT_TRUE(log.Has("internet", severity_level::debug, "Authorization: Basic ***"));
    // Taken after all three requests, so the search covers the accepted and the refused login. The
    // encoded form is searched for too, because Basic authentication merely encodes the password.
    const std::string text = log.Text();
    for (const std::string secret : {"s3cret", "wrong", "YWpsD1J7wwRnmtZ1" /* base64 of alice:s3cret */})
        EXPECT_EQ(std::string::npos, text.find(secret)) << secret << " in\n" << text;
}

TEST_F(HttpClientTest, LogsTheExchange)
{
    LogCapture log;
    HttpClient client;
    client.SetStartOffset(100);
    client.Request(Url("/file.bin?v=2#frag"));
    ASSERT_TRUE(client.IsResponseOk());

    const std::string hostPort = "127.0.0.1:" + std::to_string(server.Port());
    // Compared as one string, so the order of the fields counts as well. PathAndQuery leaves the
    // fragment out while PathEtc keeps it, and UserInfo is printed even when empty.
    const std::string dump = "URI:http://" + hostPort + "/file.bin?v=2#frag\n" + "URI Authority:" + hostPort + "\n" +
                             "URI Fragment:frag\n" + "URI Host:127.0.0.1\n" + "URI Path:/file.bin\n" +
                             "URI PathAndQuery:/file.bin?v=2\n" + "URI PathEtc:/file.bin?v=2#frag\n" +
                             "URI Port:" + std::to_string(server.Port()) + "\n" + "URI Query:v=2\n" +
                             "URI RawQuery:v=2\n" + "URI Scheme:http\n" + "URI UserInfo:\n";
    EXPECT_TRUE(log.Has("internet", severity_level::debug, dump)) << log.Text();
    EXPECT_TRUE(log.Has("internet", severity_level::debug, "HTTPRequest:"));
    EXPECT_TRUE(log.Has("internet", severity_level::debug, "Range: bytes=100-"));
    EXPECT_TRUE(log.Has("internet", severity_level::debug, "HTTPResponse:"));
    EXPECT_TRUE(log.Has("internet", severity_level::debug, "Response: Status:206\n"));
    EXPECT_TRUE(log.Has("internet", severity_level::debug, "Response: Reason:Partial Content\n"));
    // The end of the range is inclusive: 100-19999 covers 19900 bytes of the 20000.
    EXPECT_TRUE(log.Has("internet", severity_level::debug, "Content-Range: bytes 100-19999/20000"));
    EXPECT_FALSE(log.Contains("Query: ")); // only with user information
}

// Another thread watches progress while a slow server streams the body.
TEST_F(HttpClientTest, ProgressIsReadableWhileTheBodyStreams)
{
    HttpClient client;
    client.Request(Url("/slow/big.bin"));
    ASSERT_TRUE(client.IsResponseOk());

    std::atomic<bool> done{false};
    std::atomic<bool> sane{true};
    // The watcher reports through an atomic flag that can only turn false. Nothing between here
    // and the join may return early, as an ASSERT would: destroying a thread that is still
    // joinable terminates the program.
    std::thread watcher([&] {
        double last = 0.0;
        // With 200 microseconds of sleep per round, 100000 rounds last at least 20 seconds, well
        // beyond the transfer, and still end if done is never set.
        for (int i = 0; i < 100000 && !done; ++i) {
            const double progress = client.GetProgress();
            // Finiteness is tested explicitly because every ordered comparison with NaN is false
            // and would let it pass. Starting from last = 0, progress may neither go negative nor
            // fall back.
            if (!std::isfinite(progress) || progress < last || progress > 1.0 || client.GetPosition() > 65536)
                sane = false;
            last = progress;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::ostringstream out;
    const int64_t read = ReadBody(client, out);
    done = true;
    watcher.join();
    EXPECT_EQ(65536, read);
    EXPECT_TRUE(sane);
    EXPECT_EQ(TransferStatus::Complete, client.GetTransferStatus());
}

} // namespace
