#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "DownloadTestHelpers.h"
#include "common/FileLock.h"
#include "common/SafeFile.h"
#include "download/DownloaderBackgrounder.h"
#include "download/FileChecksum.h"
#include "support/FaultServer.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"
#include "support/ReleaseTestKeys.h"
#include "support/TempDir.h"

namespace fs = boost::filesystem;
using Telvora::UpdateManager::DownloaderBackgrounder;
using Telvora::UpdateManager::DownloadState;
using Telvora::UpdateManager::FileMd5;
using TestSupport::LogCapture;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;
using Data = DownloaderBackgrounder::Data;
using Severity = boost::log::trivial::severity_level;
using DownloadTests::PatternBytes;
using DownloadTests::WaitFor;
using DownloadTests::WaitForEnd;

namespace {

const std::size_t kFileSize = 300 * 1024 + 123;  // several blocks, not a whole number of them
const std::size_t kSlowFileSize = 2 * 1024 * 1024; // far longer than a test waits at the throttled rate

int Count(const LogCapture& log, const std::string& message)
{
    int count = 0;
    for (const TestSupport::LogRecord& record : log.Records())
        count += record.message == message;
    return count;
}

// An nginx serving "file.bin" at full speed, and "slow/file.bin" (a bigger file,
// also at "big.bin") at 256 KiB/s.
class DownloaderTest : public ::testing::Test
{
protected:
    DownloaderTest()
        : content(PatternBytes(kFileSize, 1)), slowContent(PatternBytes(kSlowFileSize, 2)),
          server(Served(), "location /slow/ { limit_rate 256k; }\n"
                           "location /whole/ { max_ranges 0; }\n")
    {
    }

    const fs::path& Served()
    {
        WriteFile(served / "file.bin", content);
        fs::create_directories(served / "slow");
        fs::create_directories(served / "whole");
        WriteFile(served / "whole" / "file.bin", content);
        WriteFile(served / "slow" / "file.bin", slowContent);
        WriteFile(served / "big.bin", slowContent);
        for (const fs::path& folder : {served / "slow", served / "whole"})
            fs::permissions(folder, fs::owner_all | fs::group_read | fs::group_exe | fs::others_read | fs::others_exe);
        return served.Path();
    }

    Data Request(const std::string& path, const std::string& checksum, int64_t downloadedSize = 0)
    {
        Data data;
        data.url = server.BaseUrl() + path;
        data.outputFile = (downloads / "installer.exe").string();
        data.expectedChecksum = checksum;
        // The size the product information gives for the file fetched.
        const bool slow = path.rfind("/slow/", 0) == 0 || path == "/big.bin";
        data.expectedSize = static_cast<int64_t>(slow ? kSlowFileSize : kFileSize);
        data.downloadedSize = downloadedSize;
        return data;
    }

    std::string Md5() { return FileMd5(served / "file.bin"); }
    std::string SlowMd5() { return FileMd5(served / "big.bin"); }
    fs::path Output() const { return downloads / "installer.exe"; }

    TempDir served{"download-served"};
    TempDir downloads{"download-out"};
    const std::string content;
    const std::string slowContent;
    TestSupport::NginxServer server;
    LogCapture log;
};

} // namespace

TEST_F(DownloaderTest, FreshDownloadSendsNoRangeAndEndsVerified)
{
    const std::string port = std::to_string(server.Port());
    // A URL without a scheme, or with it in capitals, is still fetched over HTTP.
    for (const std::string& url : {server.BaseUrl() + "/file.bin", "127.0.0.1:" + port + "/file.bin",
                                  "HTTP://127.0.0.1:" + port + "/file.bin"}) {
        SCOPED_TRACE(url);
        fs::remove(Output());
        DownloaderBackgrounder downloader("Product");
        Data data = Request("/file.bin", Md5());
        data.url = url;
        downloader.Launch(data);

        ASSERT_EQ(WaitForEnd(downloader), DownloadState::Verified) << log.Text();
        EXPECT_EQ(ReadFile(Output()), content);
        EXPECT_EQ(downloader.GetComputedChecksum(), Md5());
        EXPECT_DOUBLE_EQ(downloader.GetProgress(), 1.0);
    }
    EXPECT_EQ(server.AccessLog().find("bytes="), std::string::npos) << server.AccessLog();
    EXPECT_TRUE(log.Has("download", Severity::info, "Comparison :0"));
    EXPECT_TRUE(log.Has("download", Severity::info, "File transfer complete"));
}

TEST_F(DownloaderTest, PartialFileOfTheRecordedSizeIsResumed)
{
    WriteFile(Output(), content.substr(0, 1000));
    DownloaderBackgrounder downloader("Product");
    downloader.Launch(Request("/file.bin", Md5(), 1000));

    ASSERT_EQ(WaitForEnd(downloader), DownloadState::Verified) << log.Text();
    EXPECT_EQ(ReadFile(Output()), content);
    EXPECT_NE(server.AccessLog().find("206 \"bytes=1000-\""), std::string::npos) << server.AccessLog();
}

TEST_F(DownloaderTest, PartialFileOfAnotherSizeIsReplacedByAWholeDownload)
{
    // Not the start of the resource: appending to it could never give the right file.
    WriteFile(Output(), std::string(1000, 'x'));
    DownloaderBackgrounder downloader("Product");
    downloader.Launch(Request("/file.bin", Md5(), 900));

    ASSERT_EQ(WaitForEnd(downloader), DownloadState::Verified) << log.Text();
    EXPECT_EQ(ReadFile(Output()), content);
    EXPECT_EQ(server.AccessLog().find("bytes="), std::string::npos) << server.AccessLog();
}

// A server that ignores the range sends the whole file: it replaces the part
// on disk instead of following it.
TEST_F(DownloaderTest, WholeFileSentForARangeRequestReplacesThePart)
{
    WriteFile(Output(), content.substr(0, 1000));
    DownloaderBackgrounder downloader("Product");
    Data data = Request("/whole/file.bin", Md5(), 1000);
    downloader.Launch(data);

    ASSERT_EQ(WaitForEnd(downloader), DownloadState::Verified) << log.Text();
    EXPECT_TRUE(ReadFile(Output()) == content) << fs::file_size(Output()) << " bytes on disk";
    EXPECT_NE(server.AccessLog().find("\"GET /whole/file.bin HTTP/1.1\" 200 \"bytes=1000-\""), std::string::npos)
        << server.AccessLog();
    EXPECT_TRUE(log.Has("download", Severity::info,
                        "The server sent the whole file instead of the part from 1000: " + Output().string() +
                            " starts again"));
}

TEST_F(DownloaderTest, CompleteFileGets416AndIsVerifiedUnchanged)
{
    WriteFile(Output(), content);
    DownloaderBackgrounder downloader("Product");
    downloader.Launch(Request("/file.bin", Md5(), static_cast<int64_t>(kFileSize)));

    ASSERT_EQ(WaitForEnd(downloader), DownloadState::Verified) << log.Text();
    EXPECT_EQ(ReadFile(Output()), content);
    EXPECT_NE(server.AccessLog().find("416 \"bytes=" + std::to_string(kFileSize) + "-\""), std::string::npos)
        << server.AccessLog();
}

// A whole file that fails its check is removed; a short one stays to be resumed.
TEST_F(DownloaderTest, FailedChecksOrTransfersEndFailedAndLeaveOnlyWhatCanBeResumed)
{
    const std::string promised = std::to_string(kFileSize);
    TestSupport::FaultServer earlyClose({TestSupport::RawResponse("200 OK", {"Content-Length: " + promised},
                                                                  content.substr(0, 5000)),
                                         std::chrono::milliseconds(0)});
    TestSupport::FaultServer noLength({TestSupport::RawResponse("200 OK", {"Connection: close"}, content),
                                       std::chrono::milliseconds(0)});
    const struct
    {
        const char* name;
        std::string url;
        std::string checksum;
        int64_t resumeFrom;
        std::string record; // start of the error record that explains the failure
        int64_t sizeLeft;    // -1: no file left
    } cases[] = {
        {"wrong checksum", server.BaseUrl() + "/file.bin", FileMd5(served / "big.bin"), 0,
         "The checksum of " + Output().string() + " is ", -1},
        {"connection closed early", earlyClose.BaseUrl() + "/file.bin", Md5(), 0,
         "The size of " + Output().string() + " is 5000 while " + promised + " is expected", 5000},
        {"no announced length", noLength.BaseUrl() + "/file.bin", Md5(), 0,
         "Invalid expected size for " + Output().string() + " (-1)", 0},
        {"not found", server.BaseUrl() + "/missing.bin", Md5(), 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Output());
        if (c.resumeFrom > 0)
            WriteFile(Output(), content.substr(0, static_cast<std::size_t>(c.resumeFrom)));
        LogCapture caseLog;
        DownloaderBackgrounder downloader("Product");
        Data data = Request("", c.checksum, c.resumeFrom);
        data.url = c.url;
        downloader.Launch(data);

        EXPECT_EQ(WaitForEnd(downloader), DownloadState::Failed) << caseLog.Text();
        if (c.sizeLeft < 0) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(Output())));
        } else {
            ASSERT_TRUE(fs::exists(Output()));
            EXPECT_EQ(fs::file_size(Output()), static_cast<uintmax_t>(c.sizeLeft));
        }
        if (!c.record.empty()) {
            EXPECT_NE(caseLog.Text().find("download error " + c.record), std::string::npos) << caseLog.Text();
        }
    }
}

TEST_F(DownloaderTest, OnlyAWellFormedExpectedChecksumCanVerify)
{
    const std::string md5 = Md5();
    std::string upper = md5;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const struct
    {
        const char* name;
        std::string checksum;
        DownloadState result;
    } cases[] = {
        {"missing", "", DownloadState::Failed},
        {"too short", md5.substr(0, 31), DownloadState::Failed},
        {"not hexadecimal", md5.substr(0, 31) + "g", DownloadState::Failed},
        {"upper case", upper, DownloadState::Verified},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Output());
        LogCapture caseLog;
        DownloaderBackgrounder downloader("Product");
        downloader.Launch(Request("/file.bin", c.checksum));

        EXPECT_EQ(WaitForEnd(downloader), c.result) << caseLog.Text();
        // The size check passed: only the digest decides, and a refused file is not kept.
        if (c.result == DownloadState::Verified) {
            EXPECT_EQ(ReadFile(Output()), content);
        } else {
            EXPECT_FALSE(fs::exists(Output()));
        }
        if (c.result == DownloadState::Failed) {
            EXPECT_TRUE(caseLog.Has("download", Severity::error,
                                    "Invalid expected checksum for " + Output().string() + " (" + c.checksum + ")"))
                << caseLog.Text();
            EXPECT_EQ(downloader.GetComputedChecksum(), "");
        } else {
            EXPECT_EQ(downloader.GetComputedChecksum(), md5); // always lower case, as the confirm file wants it
        }
    }
}

// A signed release names its file by SHA-256 too: a matching MD5 alone is not enough.
TEST_F(DownloaderTest, AnExpectedSha256MustMatchAsWell)
{
    const std::string sha256 = TestSupport::Sha256Hex(content);
    std::string other = sha256;
    other[10] = other[10] == '0' ? '1' : '0';
    std::string upper = sha256;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const struct
    {
        const char* name;
        std::string expected;
        int64_t resumeFrom;
        DownloadState result;
        std::string computed;
    } cases[] = {
        {"none expected", "", 0, DownloadState::Verified, ""},
        {"the file's", sha256, 0, DownloadState::Verified, sha256},
        {"the file's, resumed", sha256, 1000, DownloadState::Verified, sha256},
        {"the file's in upper case", upper, 0, DownloadState::Verified, sha256},
        {"another", other, 0, DownloadState::Failed, sha256},
        {"another, resumed", other, 1000, DownloadState::Failed, sha256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Output());
        if (c.resumeFrom > 0)
            WriteFile(Output(), content.substr(0, static_cast<size_t>(c.resumeFrom)));
        LogCapture caseLog;
        DownloaderBackgrounder downloader("Product");
        Data data = Request("/file.bin", Md5(), c.resumeFrom);
        data.expectedSha256 = c.expected;
        downloader.Launch(data);

        EXPECT_EQ(WaitForEnd(downloader), c.result) << caseLog.Text();
        if (c.result == DownloadState::Verified) {
            EXPECT_EQ(ReadFile(Output()), content);
        } else {
            EXPECT_FALSE(fs::exists(Output())) << "a refused file is kept";
        }
        EXPECT_TRUE(caseLog.Has("download", Severity::info, "Comparison :0")) << "the MD5 matches";
        EXPECT_EQ(downloader.GetComputedSha256(), c.computed);
        if (c.result == DownloadState::Failed) {
            EXPECT_TRUE(caseLog.Has("download", Severity::error,
                                    "The SHA-256 of " + Output().string() + " is " + sha256 + " while " + c.expected +
                                        " is expected"))
                << caseLog.Text();
        }
    }
}

// The end of a download is shown only once the file is closed and unlocked:
// an owner that acts on it at once (runs the installer, which on Windows is
// opened so that nobody else may write it, or downloads the file again) never
// meets the handle of the job that has just ended. The test watches without
// sleeping, so that it looks in the very moment after the end.
TEST_F(DownloaderTest, AnEndIsShownOnlyOnceTheFileIsReleased)
{
    struct Case
    {
        const char* name;
        bool rightChecksum;
        DownloadState end;
    };
    const Case cases[] = {{"verified", true, DownloadState::Verified}, {"wrong checksum", false, DownloadState::Failed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DownloaderBackgrounder downloader("Product");
        for (int round = 0; round < 20; ++round) {
            downloader.Launch(Request("/file.bin", c.rightChecksum ? Md5() : std::string(32, 'a')));
            DownloadState seen = downloader.GetDownloadState();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            for (long spin = 0; spin < 100000000L && std::chrono::steady_clock::now() < deadline; ++spin) {
                seen = downloader.GetDownloadState();
                if (seen == DownloadState::Verified || seen == DownloadState::Failed)
                    break;
            }
            ASSERT_EQ(seen, c.end) << "round " << round;
            // A refused file is gone by then; a verified one is free to be locked.
            if (!c.rightChecksum) {
                ASSERT_FALSE(fs::exists(Output())) << "round " << round;
                continue;
            }
            Telvora::SafeFile file;
            file.Open(Output().string(), Telvora::SafeFile::Access::ReadWrite);
            ASSERT_TRUE(file.IsOpen()) << "round " << round;
            ASSERT_TRUE(Telvora::FileLock(file).Held()) << "round " << round;
        }
    }
}

TEST_F(DownloaderTest, StopWithWaitEndsAThrottledTransferWithinABlockAndTheFileResumes)
{
    DownloaderBackgrounder downloader("Product");
    Data data = Request("/slow/file.bin", SlowMd5());
    downloader.Launch(data);
    ASSERT_TRUE(WaitFor(downloader, [&] { return downloader.GetProgress() > 0.05; }));

    const double before = downloader.GetProgress();
    downloader.Stop(true);
    // Back only once the job is done with the file.
    EXPECT_TRUE(log.Has("download", Severity::info, "File transfer complete"));
    EXPECT_EQ(downloader.GetDownloadState(), DownloadState::Stopped);
    const int64_t bytesBefore = std::llround(before * kSlowFileSize);
    const int64_t onDisk = static_cast<int64_t>(fs::file_size(Output()));
    EXPECT_LT(onDisk, static_cast<int64_t>(kSlowFileSize));
    // The block in hand, one more, and what had already arrived when the stop
    // was seen (kept so that it is not fetched again): nginx sends a throttled
    // body in bursts, far less than a second's worth (256 KiB) at a time.
    EXPECT_LE(onDisk - bytesBefore, 2 * 8192 + 256 * 1024);

    // The partial file is kept and a later request picks it up from where it ends.
    data.url = server.BaseUrl() + "/big.bin";
    data.downloadedSize = onDisk;
    downloader.Launch(data);
    ASSERT_EQ(WaitForEnd(downloader), DownloadState::Verified) << log.Text();
    EXPECT_EQ(ReadFile(Output()), slowContent);
    EXPECT_NE(server.AccessLog().find("\"bytes=" + std::to_string(onDisk) + "-\""), std::string::npos);
}

TEST_F(DownloaderTest, StopWithoutWaitEndsStopped)
{
    DownloaderBackgrounder downloader("Product");
    downloader.Launch(Request("/slow/file.bin", SlowMd5()));
    ASSERT_TRUE(WaitFor(downloader, [&] { return downloader.GetProgress() > 0.0; }));
    downloader.Stop(false);
    EXPECT_EQ(WaitForEnd(downloader), DownloadState::Stopped);
    EXPECT_LT(fs::file_size(Output()), kSlowFileSize);
}

TEST_F(DownloaderTest, StopBeforeTheJobStartsDoesNotPreventIt)
{
    // Keep the worker busy with a transfer that stalls, so that the next job stays queued.
    TestSupport::FaultServer stall({TestSupport::RawResponse("200 OK", {"Content-Length: 100"}, "0123456789"),
                                    std::chrono::milliseconds(300)});
    DownloaderBackgrounder downloader("Product");
    Data first = Request("", Md5());
    first.url = stall.BaseUrl() + "/file.bin";
    first.outputFile = (downloads / "stalled.bin").string();
    downloader.Launch(first);
    ASSERT_TRUE(WaitFor(downloader, [&] { return downloader.GetDownloadState() == DownloadState::Downloading; }));

    downloader.Launch(Request("/file.bin", Md5()));
    downloader.Stop(false);
    downloader.Stop(true);
    // The stalled job's own end must not be taken for the second one's.
    ASSERT_TRUE(WaitFor(downloader, [&] { return Count(log, "File transfer complete") == 2; })) << log.Text();
    EXPECT_EQ(WaitForEnd(downloader), DownloadState::Verified) << log.Text();
    EXPECT_EQ(ReadFile(Output()), content);
}

TEST_F(DownloaderTest, LeftoverStopRequestsDoNotStopTheNextDownload)
{
    DownloaderBackgrounder downloader("Product");
    downloader.Launch(Request("/slow/file.bin", SlowMd5()));
    ASSERT_TRUE(WaitFor(downloader, [&] { return downloader.GetProgress() > 0.0; }));
    // One of these stops the transfer; the others arrive with nothing left to stop.
    for (int i = 0; i < 3; ++i)
        downloader.Stop(false);
    downloader.Stop(true);
    ASSERT_EQ(downloader.GetDownloadState(), DownloadState::Stopped);

    fs::remove(Output());
    downloader.Launch(Request("/file.bin", Md5()));
    EXPECT_EQ(WaitForEnd(downloader), DownloadState::Verified) << log.Text();
    EXPECT_EQ(ReadFile(Output()), content);
}

TEST_F(DownloaderTest, DestructionMidTransferStopsAndJoinsWithoutRunningQueuedJobs)
{
    auto downloader = std::make_unique<DownloaderBackgrounder>("Product");
    downloader->Launch(Request("/slow/file.bin", SlowMd5()));
    ASSERT_TRUE(WaitFor(*downloader, [&] { return downloader->GetProgress() > 0.0; }));
    Data queued = Request("/slow/file.bin", SlowMd5());
    queued.outputFile = (downloads / "queued.exe").string();
    downloader->Launch(queued);

    downloader.reset();
    EXPECT_TRUE(log.Has("download", Severity::info, "ActiveDownloader Exit ThreadProduct"));
    EXPECT_LT(fs::file_size(Output()), kSlowFileSize);
    EXPECT_FALSE(fs::exists(downloads / "queued.exe"));
}

// Only HTTP is spoken: an ftp request fails at once, with a record that says
// why, and leaves the next request alone.
TEST_F(DownloaderTest, FtpRequestsFail)
{
    DownloaderBackgrounder downloader("Product");
    Data ftp = Request("/file.bin", Md5());
    ftp.url = "FTP://127.0.0.1/file.bin";
    downloader.Launch(ftp);
    EXPECT_EQ(WaitForEnd(downloader), DownloadState::Failed);
    EXPECT_TRUE(log.Has("download", Severity::error,
                        "Cannot download FTP://127.0.0.1/file.bin to " + Output().string() +
                            ": ftp downloads are not supported"))
        << log.Text();
    EXPECT_FALSE(fs::exists(Output()));

    downloader.Launch(ftp);
    downloader.Launch(Request("/file.bin", Md5())); // runs after the ftp job
    ASSERT_TRUE(WaitFor(downloader, [&] { return Count(log, "File transfer complete") == 1; })) << log.Text();
    ASSERT_EQ(WaitForEnd(downloader), DownloadState::Verified) << log.Text();
    EXPECT_EQ(Count(log, "HttpDownload:"), 1);
    EXPECT_EQ(server.AccessLog().find("ftp"), std::string::npos);
}

TEST_F(DownloaderTest, PasswordsInTheUrlAreNeverLogged)
{
    DownloaderBackgrounder downloader("Product");
    Data data = Request("/file.bin", Md5());
    data.url = "http://user:s3cret@127.0.0.1:" + std::to_string(server.Port()) + "/file.bin";
    downloader.Launch(data);
    ASSERT_EQ(WaitForEnd(downloader), DownloadState::Verified) << log.Text();

    // A URL that does not parse ends in the error records, which write the URL too.
    data.url = "http://user:s3cret@127.0.0.1:99999999/file.bin";
    downloader.Launch(data);
    EXPECT_EQ(WaitForEnd(downloader), DownloadState::Failed);

    EXPECT_EQ(log.Text().find("s3cret"), std::string::npos) << log.Text();
    EXPECT_TRUE(log.Contains("  * download url:http://***@127.0.0.1:"));
    EXPECT_TRUE(log.Contains("Error occurred while downloading http://***@127.0.0.1:99999999/file.bin to "));
}
