/*
 * Checks how an Installer record derives its status and downloaded size from the installed and
 * latest version texts, the installer file on disk and the ".confirm" file beside it. Construction
 * already runs that computation, so most tests lay out files in a temporary folder first, build
 * the record and then read its getters. Log capture starts before construction because the records
 * written during the computation are part of what is checked. The remaining tests cover
 * recomputing after a status change, file system errors, copying and the confirm file's path.
 */
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <boost/optional.hpp>

#include "install/Installer.h"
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

// One row of the decision table: the inputs are the two version texts, the initial status and the
// files on disk; the rest is what must hold once the constructor returns.
struct StatusCase
{
    const char* name;
    const char* installed;
    const char* latest;
    // Status handed to the constructor. It mostly differs from the expected one, so a computation
    // that leaves it unchanged fails the row; DownloadInProgress is the value that must survive.
    ProductStatus initial;
    int fileSize;                       // -1: no installer file
    boost::optional<std::string> confirm; // confirm file content, none: no confirm file
    ProductStatus expected;
    // Not simply the file's size: a complete installer of 5000 bytes expects 0, a paused download
    // of 5000 bytes expects 5000.
    int64_t downloadedSize;
    bool confirmKept;  // the confirm file (if written) is still there afterwards
    // The text is the start of the record, up to the confirm file's path. Null is a check too: the
    // log must then stay empty.
    const char* record; // a record the computation must write, or null
};

// The size is a JSON string here, while another row gives it as a number; both must be accepted.
// The checksum is not compared at this stage, since a row whose checksum is just "x" also expects
// InstallerAvailable.
const std::string confirm5000 = "{\n    \"size\": \"5000\",\n    \"checksum\": \"0123456789abcdef0123456789abcdef\"\n}\n";

// The versions decide first: with 1.2.3 on both sides even a garbage confirm file is neither read
// nor removed. Otherwise the file sizes decide: 5000 bytes confirmed as 5000 is
// InstallerAvailable, but confirmed as 4000 is DownloadPaused with 5000 bytes downloaded, and the
// confirm file is deleted. A confirmed size of 0 never counts as a complete installer, even when
// the file is empty too.
const StatusCase statusCases[] = {
    {"same version, files ignored", "1.2.3", "1.2.3", ProductStatus::UpdateNeeded, 5000, std::string("garbage"), ProductStatus::UpToDate, 0, true,
     nullptr},
    {"installed newer", "3.0", "2.0", ProductStatus::UpdateNeeded, -1, boost::none, ProductStatus::UpToDate, 0, true, nullptr},
    {"not installed, no file", "not_installed", "2.0", ProductStatus::Unknown, -1, boost::none, ProductStatus::UpdateNeeded, 0, true, nullptr},
    {"older version, no file", "1.0", "2.0", ProductStatus::Unknown, -1, boost::none, ProductStatus::UpdateNeeded, 0, true, nullptr},
    {"partial file without confirm", "not_installed", "2.0", ProductStatus::Unknown, 5000, boost::none, ProductStatus::DownloadPaused, 5000, true,
     nullptr},
    {"confirmed size matches", "not_installed", "2.0", ProductStatus::Unknown, 5000, confirm5000, ProductStatus::InstallerAvailable, 0, true,
     nullptr},
    {"confirmed size as a number", "1.0", "2.0", ProductStatus::Unknown, 5000, std::string("{\"size\": 5000, \"checksum\": \"x\"}"),
     ProductStatus::InstallerAvailable, 0, true, nullptr},
    {"confirmed size differs", "not_installed", "2.0", ProductStatus::Unknown, 5000,
     std::string("{\"size\": \"4000\", \"checksum\": \"x\"}"), ProductStatus::DownloadPaused, 5000, false, nullptr},
    {"confirm file not JSON", "not_installed", "2.0", ProductStatus::Unknown, 5000, std::string("size=5000"), ProductStatus::DownloadPaused, 5000,
     false, "| install  |  <info> Error reading confirm file "},
    {"confirm file without size", "not_installed", "2.0", ProductStatus::Unknown, 5000, std::string("{\"checksum\": \"x\"}"),
     ProductStatus::DownloadPaused, 5000, false, nullptr},
    {"empty file confirmed as empty", "not_installed", "2.0", ProductStatus::Unknown, 0, std::string("{\"size\": \"0\"}"),
     ProductStatus::DownloadPaused, 0, false, nullptr},
    {"confirm file without installer", "not_installed", "2.0", ProductStatus::Unknown, -1, confirm5000, ProductStatus::UpdateNeeded, 0, true,
     nullptr},
    {"installed text not a version", "abc", "2.0", ProductStatus::UpToDate, -1, boost::none, ProductStatus::Unknown, 0, true, nullptr},
    {"installed text not a version, partial file", "unknown", "2.0", ProductStatus::UpToDate, 5000, boost::none, ProductStatus::Unknown, 5000, true,
     nullptr},
    {"latest not a version", "not_installed", "latest", ProductStatus::UpToDate, 5000, boost::none, ProductStatus::Unknown, 0, true, nullptr},
    {"running download left alone", "not_installed", "2.0", ProductStatus::DownloadInProgress, 5000, boost::none,
     ProductStatus::DownloadInProgress, 0, true, nullptr},
};

} // namespace

TEST(InstallerStatus, DecisionTable)
{
    for (const StatusCase& c : statusCases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, so that no installer or confirm file is left over from the
        // row before.
        TempDir dir;
        const fs::path file = dir / "setup 2.0.exe";
        // Size 0 still creates a file, which is a different case from -1, where none exists.
        if (c.fileSize >= 0)
            WriteFile(file, std::string(static_cast<size_t>(c.fileSize), 'x'));
        const fs::path confirm = file.string() + ".confirm";
        if (c.confirm)
            WriteFile(confirm, *c.confirm);

        LogCapture log;
        const Installer installer("http://host/setup%202.0.exe", file, c.initial, c.installed, c.latest);
        EXPECT_EQ(installer.GetStatus(), c.expected);
        EXPECT_EQ(installer.GetDownloadedSize(), c.downloadedSize);
        if (c.confirm) {
            EXPECT_EQ(fs::exists(confirm), c.confirmKept);
        }
        if (c.record) {
            // The "(" directly after the path pins the end of the file name, and the count of 1
            // rejects a repeated record.
            EXPECT_EQ(log.Count(c.record + confirm.string() + "("), 1u) << log.Text();
        } else {
            // This also covers rows where a mismatched confirm file is deleted: that removal must
            // leave no record.
            EXPECT_EQ(log.Text(), "");
        }
        // The installer file itself is never touched.
        if (c.fileSize >= 0) {
            EXPECT_EQ(fs::file_size(file), static_cast<uintmax_t>(c.fileSize));
        }
    }
}

TEST(InstallerStatus, RunningDownloadResetsDownloadedSizeOnly)
{
    TempDir dir;
    WriteFile(dir / "setup.exe", std::string(5000, 'x'));
    Installer installer("u", dir / "setup.exe", ProductStatus::Unknown, "not_installed", "2.0");
    // Fatal checks, because the later 0 proves a reset only if the size was 5000 before.
    ASSERT_EQ(installer.GetStatus(), ProductStatus::DownloadPaused);
    ASSERT_EQ(installer.GetDownloadedSize(), 5000);

    // The status must be set before UpdateStatus, which would otherwise see the same paused file
    // and report 5000 again.
    installer.SetStatus(ProductStatus::DownloadInProgress);
    installer.UpdateStatus("not_installed", "2.0");
    EXPECT_EQ(installer.GetStatus(), ProductStatus::DownloadInProgress);
    EXPECT_EQ(installer.GetDownloadedSize(), 0);
}

TEST(InstallerStatus, FailedExistenceTestCountsAsMissing)
{
    TempDir dir;
    // A path through a symbolic link that points at itself cannot be resolved,
    // so the test itself fails (ELOOP; ERROR_CANT_RESOLVE_FILENAME on Windows).
    const fs::path loop = dir / "loop";
    boost::system::error_code made;
    // The error code overload does not throw, so a system that refuses symbolic links skips the
    // test instead of failing it.
    fs::create_symlink(loop, loop, made);
    if (made)
        GTEST_SKIP() << "symbolic links cannot be created here (" << made.message() << ")";
    const fs::path file = loop / "setup.exe";
    // A missing file sets the error code too; only a status_error is a failed test.
    boost::system::error_code probe;
    if (fs::status(file, probe).type() != fs::status_error)
        GTEST_SKIP() << "this system reports a path through a link loop as missing (Wine does not resolve the "
                        "links its programs make)";
    LogCapture log;
    const Installer installer("u", file, ProductStatus::Unknown, "not_installed", "2.0");
    EXPECT_EQ(installer.GetStatus(), ProductStatus::UpdateNeeded);
    EXPECT_EQ(installer.GetDownloadedSize(), 0);
    // One construction meets the failing test twice, and each failure is logged; neither may
    // escape as an exception.
    EXPECT_EQ(log.Count("| install  |  <warning> Failed to check file existance. ("), 2u) << log.Text();
}

TEST(InstallerStatus, UndeletableConfirmFileLeavesThePartialFile)
{
    TempDir dir;
    const fs::path file = dir / "setup.exe";
    WriteFile(file, std::string(5000, 'x'));
    // A confirm "file" that is a non-empty folder can be neither read nor removed.
    const fs::path confirm = file.string() + ".confirm";
    // The inner folder matters: remove() deletes an empty directory, so without it the removal
    // would succeed.
    fs::create_directories(confirm / "inside");

    LogCapture log;
    const Installer installer("u", file, ProductStatus::Unknown, "not_installed", "2.0");
    EXPECT_EQ(installer.GetStatus(), ProductStatus::DownloadPaused);
    // Neither failure changes the result: an unreadable confirm file leaves the 5000 bytes as a
    // paused download.
    EXPECT_EQ(installer.GetDownloadedSize(), 5000);
    EXPECT_EQ(log.Count("| install  |  <info> Error reading confirm file " + confirm.string() + "("), 1u);
    EXPECT_EQ(log.Count("| install  |  <info> Failed to remove the file " + confirm.string() + "("), 1u)
        << log.Text();
}

TEST(InstallerStatus, DefaultAndCopiedRecords)
{
    const Installer empty;
    EXPECT_EQ(empty.GetStatus(), ProductStatus::Error);
    EXPECT_EQ(empty.GetUrl(), "");
    EXPECT_EQ(empty.GetInstallerPath(), fs::path());
    EXPECT_EQ(empty.GetDownloadedSize(), 0);
    EXPECT_FALSE(empty.IsSilent());

    TempDir dir;
    WriteFile(dir / "setup.exe", std::string(1234, 'x'));
    Installer original("http://host/setup.exe", dir / "setup.exe", ProductStatus::Unknown, "not_installed", "2.0");
    // Differs from the default of false, so a copy that drops the flag is noticed.
    original.SetSilent(true);

    Installer copy(original);
    Installer assigned;
    // Assigning to an existing default record exercises the assignment operator, which is separate
    // from the copy constructor above.
    assigned = original;
    for (const Installer* other : {&copy, &assigned}) {
        EXPECT_EQ(other->GetUrl(), "http://host/setup.exe");
        EXPECT_EQ(other->GetInstallerPath(), dir / "setup.exe");
        EXPECT_EQ(other->GetDownloadedSize(), 1234);
        EXPECT_EQ(other->GetStatus(), ProductStatus::DownloadPaused);
        EXPECT_TRUE(other->IsSilent());
    }
    // Copies are independent records.
    copy.SetStatus(ProductStatus::InstallInProgress);
    EXPECT_EQ(original.GetStatus(), ProductStatus::DownloadPaused);
}

TEST(InstallerStatus, ConfirmFilePathAppendsToTheWholeName)
{
    Installer installer;
    installer.SetUrlAndPath("http://host/a/setup.exe", fs::path("/home/u/Downloads/setup.exe"));
    // The suffix follows ".exe"; replacing the extension would give "setup.confirm" instead.
    EXPECT_EQ(installer.GetConfirmFilePath(), fs::path("/home/u/Downloads/setup.exe.confirm"));
    EXPECT_EQ(installer.GetUrl(), "http://host/a/setup.exe");
}
