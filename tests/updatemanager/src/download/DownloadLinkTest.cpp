// A link at the installer's path leads to somebody else's file: a download
// never writes, appends to or empties it, and says why it fails.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <string>
#include <thread>

#include "DownloadTestHelpers.h"
#include "download/DownloaderBackgrounder.h"
#include "download/FileChecksum.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"
#include "support/PlatformLimits.h"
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

// A request for the served "setup.exe", with its real size and checksum.
Data SetupRequest(const TestSupport::NginxServer& server, const TempDir& served, const fs::path& output)
{
    Data data;
    data.url = server.BaseUrl() + "/setup.exe";
    data.outputFile = output.string();
    data.expectedChecksum = FileMd5(served / "setup.exe");
    data.expectedSize = static_cast<int64_t>(fs::file_size(served / "setup.exe"));
    return data;
}

} // namespace

TEST(DownloadLinkTest, LinkAtTheInstallerPathIsNeverWritten)
{
    const std::string content = PatternBytes(100000);
    TempDir served("link-served");
    WriteFile(served / "setup.exe", content);
    TestSupport::NginxServer server(served.Path());
    TempDir downloads("link-downloads");
    TempDir elsewhere("link-user");

    struct Case
    {
        const char* name;
        bool symbolic;
        // The user's file: the start of the installer, so that a resume from its
        // size would look right, or something else entirely.
        std::string userContent;
        bool resume;
        const char* problem;
    };
    const Case cases[] = {
        {"symbolic link, fresh download", true, "precious", false, "it is a symbolic link"},
        {"symbolic link, resume", true, content.substr(0, 4000), true, "it is a symbolic link"},
        {"hard link, fresh download", false, "precious", false, "it has other hard links"},
        {"hard link, resume", false, content.substr(0, 4000), true, "it has other hard links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.symbolic && !TestSupport::SymbolicLinksUnsupported().empty())
            continue;
        const fs::path user = elsewhere / "user.bin";
        const fs::path output = downloads / "setup.exe";
        fs::remove(output);
        WriteFile(user, c.userContent);
        if (c.symbolic)
            fs::create_symlink(user, output);
        else
            fs::create_hard_link(user, output);

        LogCapture log;
        DownloaderBackgrounder downloader("Product");
        Data data = SetupRequest(server, served, output);
        data.downloadedSize = c.resume ? static_cast<int64_t>(c.userContent.size()) : 0;
        downloader.Launch(data);

        EXPECT_EQ(WaitForEnd(downloader), DownloadState::Failed) << log.Text();
        EXPECT_EQ(ReadFile(user), c.userContent);
        EXPECT_TRUE(log.Has("download", boost::log::trivial::error,
                            "Refusing to write " + output.string() + ": " + c.problem))
            << log.Text();
        EXPECT_EQ(server.AccessLog().find("GET /setup.exe"), std::string::npos)
            << "nothing is fetched for a file that is not ours";
    }

    if (!TestSupport::SymbolicLinksUnsupported().empty())
        GTEST_SKIP() << "symbolic-link cases: " << TestSupport::SymbolicLinksUnsupported();

    // A link to a file that does not exist yet: the download does not create it.
    fs::remove(downloads / "setup.exe");
    fs::create_symlink(elsewhere / "planted.exe", downloads / "setup.exe");
    DownloaderBackgrounder downloader("Product");
    Data data;
    data.url = server.BaseUrl() + "/setup.exe";
    data.outputFile = (downloads / "setup.exe").string();
    data.expectedChecksum = FileMd5(served / "setup.exe");
    downloader.Launch(data);
    EXPECT_EQ(WaitForEnd(downloader), DownloadState::Failed);
    EXPECT_FALSE(fs::exists(elsewhere / "planted.exe"));
}

// Another program removes the file being downloaded and starts a file of its own
// at the path: the download, complete and correct in itself, is not taken as
// verified, since the confirm file would vouch for the other file.
TEST(DownloadLinkTest, FileReplacedDuringTheDownloadIsNotVerified)
{
    const std::string content = PatternBytes(300000);
    TempDir served("replaced-served");
    WriteFile(served / "setup.exe", content);
    TestSupport::NginxServer server(served.Path(), "location / { limit_rate 100k; }");
    TempDir downloads("replaced-downloads");
    const fs::path output = downloads / "setup.exe";
    if (!TestSupport::RemovingAnOpenFileUnsupported().empty())
        GTEST_SKIP() << TestSupport::RemovingAnOpenFileUnsupported();

    LogCapture log;
    DownloaderBackgrounder downloader("Product");
    downloader.Launch(SetupRequest(server, served, output));
    // The file exists from the moment the download opens it; the first block
    // reaches it only once 256 KiB have arrived, some 2.5 s later.
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return fs::exists(output); }, std::chrono::seconds(5)));
    fs::remove(output);
    WriteFile(output, "somebody else's download");

    EXPECT_EQ(WaitForEnd(downloader), DownloadState::Failed) << log.Text();
    EXPECT_TRUE(log.Contains("The verified file " + output.string() + " was removed or replaced during the download"))
        << log.Text();
    EXPECT_EQ(ReadFile(output), "somebody else's download");
}
