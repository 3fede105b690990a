// Faults injected into downloads: bodies cut short, a full or read-only disk,
// two downloaders writing the same installer file, answers to a resumed
// request that do not fit the part on disk.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <string>
#include <sys/mount.h>
#include <thread>

#include "DownloadTestHelpers.h"
#include "download/DownloaderBackgrounder.h"
#include "download/FileChecksum.h"
#include "support/FaultServer.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace fs = boost::filesystem;
using Telvora::UpdateManager::DownloaderBackgrounder;
using Telvora::UpdateManager::DownloadState;
using Telvora::UpdateManager::FileMd5;
using TestSupport::LogCapture;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;
using Data = DownloaderBackgrounder::Data;
using DownloadTests::PatternBytes;
using DownloadTests::WaitForEnd;

namespace {

const std::size_t kBlock = 64 * 1024;
const std::size_t kFaultFileSize = 5 * kBlock + 321;

// A small tmpfs mounted over a folder for the life of the object (needs root);
// Mounted() is false where mounting is not allowed.
class SmallDisk
{
public:
    SmallDisk(const fs::path& folder, const std::string& options) : folder(folder)
    {
        fs::create_directories(folder);
        mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            umount2(folder.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted; }

private:
    fs::path folder;
    bool mounted = false;
};

class DownloadFaultTest : public ::testing::Test
{
protected:
    DownloadFaultTest() : content(PatternBytes(kFaultFileSize)), server(Served(), "location /slow/ { limit_rate 512k; }\n")
    {
    }

    const fs::path& Served()
    {
        WriteFile(served / "file.bin", content);
        fs::create_directories(served / "slow");
        fs::permissions(served / "slow", fs::owner_all | fs::group_read | fs::group_exe | fs::others_read |
                                             fs::others_exe);
        WriteFile(served / "slow" / "file.bin", content);
        return served.Path();
    }

    Data Request(const std::string& url, int64_t downloadedSize = 0) const
    {
        Data data;
        data.url = url;
        data.outputFile = Output().string();
        data.expectedChecksum = FileMd5(served / "file.bin");
        data.expectedSize = static_cast<int64_t>(kFaultFileSize);
        data.downloadedSize = downloadedSize;
        return data;
    }

    fs::path Output() const { return downloads / "installer.exe"; }

    TempDir served{"fault-served"};
    TempDir downloads{"fault-out"};
    const std::string content;
    TestSupport::NginxServer server;
};

} // namespace

// A body that ends early never verifies, whatever the offset, and the part on
// disk is resumed from its size to a verified file.
TEST_F(DownloadFaultTest, BodyCutAnywhereNeverVerifiesAndResumesToAVerifiedFile)
{
    const std::size_t cuts[] = {0, 1, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock + kBlock / 2, kFaultFileSize - 1};
    for (std::size_t cut : cuts) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        fs::remove(Output());
        TestSupport::FaultServer cutting({TestSupport::RawResponse("200 OK",
                                                                   {"Content-Length: " + std::to_string(kFaultFileSize)},
                                                                   content.substr(0, cut)),
                                          std::chrono::milliseconds(0)});
        {
            LogCapture log;
            DownloaderBackgrounder downloader("Product");
            downloader.Launch(Request(cutting.BaseUrl() + "/file.bin"));
            EXPECT_EQ(WaitForEnd(downloader), DownloadState::Failed) << log.Text();
            EXPECT_TRUE(downloader.GetComputedChecksum().empty() ||
                        downloader.GetComputedChecksum() != FileMd5(served / "file.bin"));
        }
        ASSERT_TRUE(fs::exists(Output()));
        const uintmax_t left = fs::file_size(Output());
        EXPECT_EQ(left, cut);
        EXPECT_EQ(ReadFile(Output()), content.substr(0, cut));

        DownloaderBackgrounder resumer("Product");
        resumer.Launch(Request(server.BaseUrl() + "/file.bin", static_cast<int64_t>(left)));
        EXPECT_EQ(WaitForEnd(resumer), DownloadState::Verified);
        EXPECT_EQ(ReadFile(Output()), content);
        if (left > 0) {
            EXPECT_TRUE(server.AccessLogHas("\"bytes=" + std::to_string(left) + "-\"")) << server.AccessLog();
        }
    }
}

// A disk that fills up, or a Downloads folder that cannot be written at all
// (root ignores permissions, so a read-only file system stands in for it):
// the download fails with a record that says so and nothing is left to run.
TEST_F(DownloadFaultTest, FullOrReadOnlyDiskFailsTheDownloadClearly)
{
    struct Case
    {
        const char* name;
        const char* options;
        const char* reason;
    };
    const Case cases[] = {{"disk full", "size=64k", "not every byte reached the disk"},
                          {"read-only", "ro,size=1m", "it cannot be opened"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallDisk disk(downloads.Path(), c.options);
        if (!disk.Mounted())
            GTEST_SKIP() << "mounting a tmpfs is not allowed here";
        LogCapture log;
        DownloaderBackgrounder downloader("Product");
        downloader.Launch(Request(server.BaseUrl() + "/file.bin"));
        EXPECT_EQ(WaitForEnd(downloader), DownloadState::Failed) << log.Text();
        EXPECT_TRUE(log.Has("download", boost::log::trivial::error,
                            "Failed to write " + Output().string() + ": " + c.reason))
            << log.Text();
        EXPECT_FALSE(fs::exists(Output().string() + ".confirm"));
    }
}

// Two downloaders (two updaters of one product) of the same file at once: the
// second is refused while the first writes, so the file is never a mix of two
// transfers, and whatever verified is what is on disk.
TEST_F(DownloadFaultTest, SecondDownloaderOfTheSameFileIsRefusedWhileTheFirstWrites)
{
    LogCapture log;
    DownloaderBackgrounder first("Product");
    DownloaderBackgrounder second("Product");
    first.Launch(Request(server.BaseUrl() + "/slow/file.bin"));
    TestSupport::WaitUntil([&] { return fs::exists(Output()) && fs::file_size(Output()) > 0; }, std::chrono::seconds(5),
                           std::chrono::milliseconds(5));
    second.Launch(Request(server.BaseUrl() + "/slow/file.bin"));
    EXPECT_EQ(WaitForEnd(second), DownloadState::Failed);
    EXPECT_EQ(WaitForEnd(first), DownloadState::Verified) << log.Text();
    EXPECT_EQ(ReadFile(Output()), content);
    EXPECT_TRUE(log.Has("download", boost::log::trivial::error,
                        "Failed to write " + Output().string() + ": another download of this file is running"))
        << log.Text();

    // Once the first has ended, the file is free again.
    second.Launch(Request(server.BaseUrl() + "/file.bin", static_cast<int64_t>(kFaultFileSize)));
    EXPECT_EQ(WaitForEnd(second), DownloadState::Verified);
}

// What a server answers to a resumed request decides what may be appended: a
// part from elsewhere, or of an impossible size, is never written; a whole
// resource replaces the part; nothing beyond the announced size is written.
TEST_F(DownloadFaultTest, AnswersToAResumedRequestNeverCorruptThePartOnDisk)
{
    const std::size_t kPartial = 1000;
    const std::string part = content.substr(0, kPartial);
    const std::string rest = content.substr(kPartial);
    const std::string restLength = "Content-Length: " + std::to_string(rest.size());
    const std::string fullRange =
        "Content-Range: bytes " + std::to_string(kPartial) + "-" + std::to_string(kFaultFileSize - 1) + "/" +
        std::to_string(kFaultFileSize);
    struct Case
    {
        const char* name;
        std::string raw;
        DownloadState result;
        std::string onDisk; // the file afterwards
        std::string record; // start of the error record on "download", "" when none is expected
    };
    const std::string file = Output().string();
    const Case cases[] = {
        {"206 as asked", TestSupport::RawResponse("206 Partial Content", {fullRange, restLength}, rest),
         DownloadState::Verified, content, ""},
        {"206 from the wrong start",
         TestSupport::RawResponse("206 Partial Content",
                                  {"Content-Range: bytes 0-" + std::to_string(rest.size() - 1) + "/" +
                                       std::to_string(kFaultFileSize),
                                   restLength},
                                  content.substr(0, rest.size())),
         DownloadState::Failed, part, "Refusing the answer for " + file + ": Wrong range in response: Content-Range: bytes 0-"},
        {"206 with a malformed range",
         TestSupport::RawResponse("206 Partial Content", {"Content-Range: bytes=1000-", restLength}, rest),
         DownloadState::Failed, part, "Refusing the answer for " + file + ": Bad response header: Content-Range: bytes=1000-"},
        {"200: the whole file",
         TestSupport::RawResponse("200 OK", {"Content-Length: " + std::to_string(kFaultFileSize)}, content),
         DownloadState::Verified, content, ""},
        {"length at the 64-bit limit",
         TestSupport::RawResponse("206 Partial Content", {fullRange, "Content-Length: 9223372036854775807"}, rest),
         DownloadState::Failed, part,
         "Refusing the answer for " + file + ": Bad response header: Content-Length: 9223372036854775807"},
        {"negative length", TestSupport::RawResponse("206 Partial Content", {fullRange, "Content-Length: -1000"}, rest),
         DownloadState::Failed, part, "Refusing the answer for " + file + ": Bad response header: Content-Length: -1000"},
        {"more bytes than the length says",
         TestSupport::RawResponse("206 Partial Content", {fullRange, restLength}, rest + std::string(5000, 'z')),
         DownloadState::Verified, content, ""},
        {"more than the product information announced",
         TestSupport::RawResponse("206 Partial Content",
                                  {"Content-Range: bytes 1000-" + std::to_string(kFaultFileSize + 99) + "/" +
                                       std::to_string(kFaultFileSize + 100),
                                   "Content-Length: " + std::to_string(rest.size() + 100)},
                                  rest + std::string(100, 'z')),
         DownloadState::Failed, part,
         "The server announces " + std::to_string(kFaultFileSize + 100) + " bytes for " + file + " while " +
             std::to_string(kFaultFileSize) + " are expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Output(), part);
        TestSupport::FaultServer faulty({c.raw, std::chrono::milliseconds(0)});
        LogCapture log;
        {
            DownloaderBackgrounder downloader("Product");
            downloader.Launch(Request(faulty.BaseUrl() + "/file.bin", static_cast<int64_t>(kPartial)));
            EXPECT_EQ(WaitForEnd(downloader), c.result) << log.Text();
        }
        EXPECT_TRUE(ReadFile(Output()) == c.onDisk) << fs::file_size(Output()) << " bytes on disk";
        if (!c.record.empty()) {
            bool found = false;
            for (const TestSupport::LogRecord& record : log.Records())
                found = found || (record.channel == "download" && record.message.rfind(c.record, 0) == 0);
            EXPECT_TRUE(found) << log.Text();
        }
        ASSERT_EQ(faulty.Requests().size(), 1u);
        EXPECT_NE(faulty.Requests().front().find("Range: bytes=1000-"), std::string::npos);
    }
}

// The slow-retrieval guard: a body trickling in below the limit is given up
// (Failed) with every byte that arrived kept on disk, and a later download
// resumes from there; a body throttled but above the limit is never cut.
TEST_F(DownloadFaultTest, TricklingBodyIsGivenUpKeepingWhatArrivedAndResumesLater)
{
    // The first block comes at once, then ten bytes every 50 ms (200 bytes per
    // second) for as long as the client listens; the bytes are the file's own.
    const std::string file = content.substr(0, kBlock) + std::string(kFaultFileSize - kBlock, 'x');
    WriteFile(served / "trickle.bin", file);
    TestSupport::FaultServer trickling(
        {TestSupport::RawResponse("200 OK", {"Content-Length: " + std::to_string(kFaultFileSize)}, file.substr(0, kBlock)),
         std::chrono::seconds(20)},
        {std::string(10, 'x'), std::chrono::milliseconds(50)});
    Data data = Request(trickling.BaseUrl() + "/trickle.bin");
    data.expectedChecksum = FileMd5(served / "trickle.bin");
    data.slowLimit = {2048, std::chrono::milliseconds(500)};

    LogCapture log;
    {
        DownloaderBackgrounder downloader("Product");
        downloader.Launch(data);
        EXPECT_EQ(WaitForEnd(downloader), DownloadState::Failed) << log.Text();
    }
    ASSERT_TRUE(fs::exists(Output()));
    const int64_t kept = static_cast<int64_t>(fs::file_size(Output()));
    EXPECT_GT(kept, static_cast<int64_t>(kBlock)) << "the trickled bytes are kept too";
    EXPECT_LT(kept, static_cast<int64_t>(kFaultFileSize));
    EXPECT_TRUE(ReadFile(Output()) == file.substr(0, static_cast<size_t>(kept)));
    EXPECT_FALSE(fs::exists(Output().string() + ".confirm"));
    EXPECT_TRUE(log.Has("download", boost::log::trivial::error,
                        "The download of " + Output().string() +
                            " is too slow (below 2048 bytes per second for 500 ms): given up with " +
                            std::to_string(kept) + " bytes kept to resume from"))
        << log.Text();

    data.url = server.BaseUrl() + "/trickle.bin";
    data.downloadedSize = kept;
    DownloaderBackgrounder resumer("Product");
    resumer.Launch(data);
    EXPECT_EQ(WaitForEnd(resumer), DownloadState::Verified) << log.Text();
    EXPECT_TRUE(ReadFile(Output()) == file);
    EXPECT_TRUE(server.AccessLogHas("\"bytes=" + std::to_string(kept) + "-\"")) << server.AccessLog();
}

TEST_F(DownloadFaultTest, ThrottledBodyAboveTheLimitIsNotCut)
{
    // nginx sends 512 KiB/s; the guard asks for 16 KiB/s over a third of a second.
    Data data = Request(server.BaseUrl() + "/slow/file.bin");
    data.slowLimit = {16 * 1024, std::chrono::milliseconds(300)};
    LogCapture log;
    DownloaderBackgrounder downloader("Product");
    downloader.Launch(data);
    EXPECT_EQ(WaitForEnd(downloader), DownloadState::Verified) << log.Text();
    EXPECT_TRUE(ReadFile(Output()) == content);
}
