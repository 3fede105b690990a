#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "JsonReader.h"
#include "common/FileLock.h"
#include "common/SafeFile.h"
#include "install/Installer.h"
#include "support/HostileJson.h"
#include "support/LogCapture.h"
#include "support/PlatformLimits.h"
#include "support/TempDir.h"

using namespace Telvora::UpdateManager;
using TestSupport::LogCapture;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;
namespace fs = boost::filesystem;

namespace {

const std::string fox = "The quick brown fox jumps over the lazy dog";
const std::string foxMd5 = "9e107d9d372bb6826bd81d3542a419d6";

std::string ConfirmText(const std::string& size, const std::string& checksum)
{
    return "{\n    \"size\": \"" + size + "\",\n    \"checksum\": \"" + checksum + "\"\n}\n";
}

} // namespace

TEST(ConfirmFile, WrittenWithComputedMd5AndReadBack)
{
    TempDir dir;
    const fs::path file = dir / "setup.exe";
    WriteFile(file, fox);
    // An earlier, longer confirm file is replaced, not overwritten in part.
    WriteFile(file.string() + ".confirm", std::string(500, ' '));

    Installer installer("u", file, ProductStatus::Unknown, "not_installed", "2.0");
    ASSERT_EQ(installer.GetStatus(), ProductStatus::DownloadPaused);
    ASSERT_TRUE(installer.WriteConfirmFile(""));
    EXPECT_EQ(ReadFile(file.string() + ".confirm"), ConfirmText("43", foxMd5));

    installer.UpdateStatus("not_installed", "2.0");
    EXPECT_EQ(installer.GetStatus(), ProductStatus::InstallerAvailable);
    EXPECT_EQ(installer.GetDownloadedSize(), 0);
    // A fresh record on a later start finds the installer ready as well.
    EXPECT_EQ(Installer("u", file, ProductStatus::Unknown, "1.0", "2.0").GetStatus(), ProductStatus::InstallerAvailable);
}

TEST(ConfirmFile, GivenChecksumIsWrittenAsIs)
{
    TempDir dir;
    const fs::path file = dir / "setup.exe";
    WriteFile(file, fox);
    Installer installer("u", file, ProductStatus::Unknown, "not_installed", "2.0");
    ASSERT_TRUE(installer.WriteConfirmFile("00112233445566778899aabbccddeeff"));
    EXPECT_EQ(ReadFile(file.string() + ".confirm"), ConfirmText("43", "00112233445566778899aabbccddeeff"));
}

// The download job still holds the installer open, and locked, when the update
// manager sees it verified and writes the confirm file: the file is read beside
// that writer, and the confirmed installer is ready at once.
TEST(ConfirmFile, WrittenWhileTheDownloadStillHoldsTheInstaller)
{
    TempDir dir;
    const fs::path file = dir / "setup.exe";
    Telvora::SafeFile download;
    ASSERT_EQ(download.Open(file.string(), Telvora::SafeFile::Access::ReadWriteCreate),
              Telvora::SafeOpenResult::Opened);
    const Telvora::FileLock lock(download);
    ASSERT_TRUE(lock.Held());
    ASSERT_TRUE(download.Append(fox.data(), static_cast<int64_t>(fox.size())));

    Installer installer("u", file, ProductStatus::Unknown, "not_installed", "2.0");
    LogCapture log;
    for (const std::string& checksum : {foxMd5, std::string()}) {
        SCOPED_TRACE(checksum.empty() ? "checksum computed here" : "checksum of the download");
        ASSERT_TRUE(installer.WriteConfirmFile(checksum)) << log.Text();
        EXPECT_EQ(ReadFile(file.string() + ".confirm"), ConfirmText("43", foxMd5));
        installer.UpdateStatus("not_installed", "2.0");
        EXPECT_EQ(installer.GetStatus(), ProductStatus::InstallerAvailable);
    }
}

TEST(ConfirmFile, FailureIsReportedAndLeavesNoConfirmFile)
{
    TempDir dir;
    {
        // The confirm path is taken by a folder: the file cannot be written.
        const fs::path file = dir / "blocked.exe";
        WriteFile(file, fox);
        Installer installer("u", file, ProductStatus::Unknown, "not_installed", "2.0");
        fs::create_directories(file.string() + ".confirm");
        LogCapture log;
        EXPECT_FALSE(installer.WriteConfirmFile(foxMd5));
        EXPECT_TRUE(fs::is_directory(file.string() + ".confirm"));
        EXPECT_EQ(log.Count("| install  |  <error> Failed to write the confirm file \"" + file.string() +
                            ".confirm\" ("),
                  1u)
            << log.Text();
    }
    {
        // No installer file to hash.
        const fs::path file = dir / "missing.exe";
        Installer installer("u", file, ProductStatus::Unknown, "not_installed", "2.0");
        LogCapture log;
        EXPECT_FALSE(installer.WriteConfirmFile(""));
        EXPECT_FALSE(fs::exists(file.string() + ".confirm"));
        EXPECT_EQ(log.Count("<error> Failed to write the confirm file"), 1u) << log.Text();
    }
}

// A link at the installer's or the confirm file's path leads to somebody else's
// file: the confirm file is not written, that file stays byte for byte as it
// was, and the record says why. A bad confirm file that is a link is removed as
// a link: the file behind it stays.
TEST(ConfirmFile, LinksAreNeverWrittenThrough)
{
    struct Case
    {
        const char* name;
        bool atConfirm; // the link is at the confirm path (else at the installer path)
        bool symbolic;
        const char* problem;
    };
    const Case cases[] = {
        {"symbolic link as confirm file", true, true, "it is not ours: it is a symbolic link"},
        {"hard link as confirm file", true, false, "it is not ours: it has other hard links"},
        {"symbolic link as installer", false, true, "is not ours: it is a symbolic link"},
        {"hard link as installer", false, false, "is not ours: it has other hard links"},
    };
    bool skippedLinks = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.symbolic && !TestSupport::SymbolicLinksUnsupported().empty()) {
            skippedLinks = true;
            continue;
        }
        TempDir dir;
        const fs::path file = dir / "setup.exe";
        const fs::path confirm = dir / "setup.exe.confirm";
        const fs::path user = dir / "user.txt";
        const std::string userText = "{\"size\": \"43\", \"note\": \"the user's own file\"}";
        WriteFile(user, userText);
        if (c.atConfirm)
            WriteFile(file, fox);
        const fs::path link = c.atConfirm ? confirm : file;
        if (c.symbolic)
            fs::create_symlink(user, link);
        else
            fs::create_hard_link(user, link);

        Installer installer("u", file, ProductStatus::Unknown, "not_installed", "2.0");
        LogCapture log;
        EXPECT_FALSE(installer.WriteConfirmFile(c.atConfirm ? foxMd5 : ""));
        EXPECT_EQ(ReadFile(user), userText);
        EXPECT_TRUE(fs::exists(fs::symlink_status(link)));
        bool found = false;
        for (const TestSupport::LogRecord& record : log.Records())
            found = found || (record.channel == "install" &&
                              record.message.rfind("Failed to write the confirm file \"" + confirm.string() + "\" (",
                                                   0) == 0 &&
                              record.message.find(c.problem) != std::string::npos);
        EXPECT_TRUE(found) << log.Text();
    }

    // The status check removes a confirm file that does not match: a link is
    // removed as such.
    for (bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "symbolic link removed by the status check" : "hard link removed by the status check");
        TempDir dir;
        const fs::path file = dir / "setup.exe";
        const fs::path user = dir / "user.txt";
        WriteFile(file, fox);
        WriteFile(user, "{\"size\": \"4000\"}");
        if (symbolic)
            fs::create_symlink(user, file.string() + ".confirm");
        else
            fs::create_hard_link(user, file.string() + ".confirm");
        Installer installer("u", file, ProductStatus::Unknown, "not_installed", "2.0");
        EXPECT_EQ(installer.GetStatus(), ProductStatus::DownloadPaused);
        EXPECT_FALSE(fs::exists(fs::symlink_status(file.string() + ".confirm")));
        EXPECT_EQ(ReadFile(user), "{\"size\": \"4000\"}");
    }
    if (skippedLinks)
        GTEST_SKIP() << "symbolic-link cases: " << TestSupport::SymbolicLinksUnsupported();
}

// Confirm files are ours, but anything may have written them: whatever their
// nesting, size or shape, a file that does not hold the right size is treated
// as no confirmation (partial download, confirm file removed), never a crash.
TEST(ConfirmFile, HostileConfirmFilesCountAsNotConfirmed)
{
    const std::string prefix = R"({"size": 43, "checksum": ")" + foxMd5 + R"(", "extra": )";
    auto ofSize = [&](size_t size) { return prefix + TestSupport::StringOfSize(size - prefix.size() - 1) + "}"; };
    struct Case
    {
        const char* what;
        std::string text;
        bool confirmed;
    };
    const Case cases[] = {
        {"100000 opening brackets", TestSupport::OpenBrackets(100000), false},
        {"100000 brackets after the size", R"({"size": 43, "x": )" + TestSupport::OpenBrackets(100000), false},
        {"nesting at the limit", prefix + TestSupport::NestedArrays(kMaxJsonDepth - 1, "1") + "}", true},
        {"nesting one past the limit", prefix + TestSupport::NestedArrays(kMaxJsonDepth, "1") + "}", false},
        {"as large as allowed", ofSize(kMaxConfirmFileSize), true},
        {"one byte too large", ofSize(kMaxConfirmFileSize + 1), false},
        {"truncated", R"({"size": 43, "chec)", false},
        {"NUL after the size", std::string(R"({"size": 43)") + '\0' + "}", false},
        {"NUL inside the size", std::string(R"({"size": "4)") + '\0' + "3\"}", false},
        {"size is an object", R"({"size": {"bytes": 43}})", false},
        {"size is an array", R"({"size": [43]})", false},
        {"document is an array", "[43]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path file = dir / "setup.exe";
        WriteFile(file, fox);
        WriteFile(file.string() + ".confirm", c.text);
        const Installer installer("u", file, ProductStatus::Unknown, "not_installed", "2.0");
        EXPECT_EQ(installer.GetStatus(), c.confirmed ? ProductStatus::InstallerAvailable : ProductStatus::DownloadPaused);
        EXPECT_EQ(fs::exists(file.string() + ".confirm"), c.confirmed);
    }
}
