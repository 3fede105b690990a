#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "install/Installer.h"
#include "support/LogCapture.h"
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

    Installer installer("u", file, Unknown, "not_installed", "2.0");
    ASSERT_EQ(installer.GetStatus(), DownloadPaused);
    ASSERT_TRUE(installer.WriteConfirmFile(""));
    EXPECT_EQ(ReadFile(file.string() + ".confirm"), ConfirmText("43", foxMd5));

    installer.UpdateStatus("not_installed", "2.0");
    EXPECT_EQ(installer.GetStatus(), InstallerAvailable);
    EXPECT_EQ(installer.GetDownloadedSize(), 0);
    // A fresh record on a later start finds the installer ready as well.
    EXPECT_EQ(Installer("u", file, Unknown, "1.0", "2.0").GetStatus(), InstallerAvailable);
}

TEST(ConfirmFile, GivenChecksumIsWrittenAsIs)
{
    TempDir dir;
    const fs::path file = dir / "setup.exe";
    WriteFile(file, fox);
    Installer installer("u", file, Unknown, "not_installed", "2.0");
    ASSERT_TRUE(installer.WriteConfirmFile("00112233445566778899aabbccddeeff"));
    EXPECT_EQ(ReadFile(file.string() + ".confirm"), ConfirmText("43", "00112233445566778899aabbccddeeff"));
}

TEST(ConfirmFile, FailureIsReportedAndLeavesNoConfirmFile)
{
    TempDir dir;
    {
        // The confirm path is taken by a folder: the file cannot be written.
        const fs::path file = dir / "blocked.exe";
        WriteFile(file, fox);
        Installer installer("u", file, Unknown, "not_installed", "2.0");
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
        Installer installer("u", file, Unknown, "not_installed", "2.0");
        LogCapture log;
        EXPECT_FALSE(installer.WriteConfirmFile(""));
        EXPECT_FALSE(fs::exists(file.string() + ".confirm"));
        EXPECT_EQ(log.Count("<error> Failed to write the confirm file"), 1u) << log.Text();
    }
}
