// The confirm file while another program holds it. On POSIX the system holds
// a file busy while it runs as a program: the confirm path is made one.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>

#include "common/SharingRetry.h"
#include "install/Installer.h"
#include "support/posix/BusyProgram.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/ScopedSharingLimit.h"

#include <cerrno>

using namespace Telvora::UpdateManager;
using TestSupport::BusyProgram;
using TestSupport::LogCapture;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;
namespace fs = boost::filesystem;
using TestSupport::ScopedSharingLimit;

namespace {

const std::string heldText = "The quick brown fox jumps over the lazy dog";
const std::string heldTextMd5 = "9e107d9d372bb6826bd81d3542a419d6";

bool HasRecord(const LogCapture& log, const std::string& start, const std::string& part)
{
    for (const TestSupport::LogRecord& record : log.Records())
        if (record.message.rfind(start, 0) == 0 && record.message.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace

// Asked by the message thread (with a HeldFile to fill), a held confirm file is
// reported to the caller, without an error record, for it to try again later;
// once the holder has let go, the confirm file is written.
TEST(HeldConfirmFile, MessageThreadIsToldAndTriesAgainLater)
{
    TempDir dir;
    const fs::path file = dir / "setup.exe";
    const fs::path confirm = dir / "setup.exe.confirm";
    WriteFile(file, heldText);
    Installer installer("u", file, ProductStatus::Unknown, "not_installed", "2.0");
    {
        BusyProgram holder(confirm, 2);
        ASSERT_TRUE(holder.Started());
        const std::string program = ReadFile(confirm);
        LogCapture log;
        Installer::HeldFile held;
        EXPECT_FALSE(installer.WriteConfirmFile(heldTextMd5, "", &held));
        EXPECT_EQ(held.file, confirm);
        EXPECT_EQ(held.error, Telvora::SystemErrorText(ETXTBSY));
        EXPECT_FALSE(HasRecord(log, "Failed to write the confirm file", "")) << log.Text();
        EXPECT_EQ(ReadFile(confirm), program);
        ASSERT_TRUE(holder.Wait(std::chrono::seconds(10)));
    }
    Installer::HeldFile held;
    EXPECT_TRUE(installer.WriteConfirmFile(heldTextMd5, "", &held));
    EXPECT_TRUE(held.file.empty());
    EXPECT_NE(ReadFile(confirm).find(heldTextMd5), std::string::npos);
}

// Elsewhere the file is waited for up to the limit; held longer, the write
// fails with a record that names the file and the system's error.
TEST(HeldConfirmFile, HeldPastTheLimitFailsNamingTheFile)
{
    const ScopedSharingLimit limit(std::chrono::milliseconds(300));
    TempDir dir;
    const fs::path file = dir / "setup.exe";
    const fs::path confirm = dir / "setup.exe.confirm";
    WriteFile(file, heldText);
    Installer installer("u", file, ProductStatus::Unknown, "not_installed", "2.0");
    BusyProgram holder(confirm, 30);
    ASSERT_TRUE(holder.Started());
    const std::string program = ReadFile(confirm);
    LogCapture log;
    EXPECT_FALSE(installer.WriteConfirmFile(heldTextMd5));
    EXPECT_TRUE(HasRecord(log, "Failed to write the confirm file \"" + confirm.string() + "\"",
                          "held by another program for "))
        << log.Text();
    EXPECT_TRUE(HasRecord(log, "Failed to write the confirm file", Telvora::SystemErrorText(ETXTBSY))) << log.Text();
    EXPECT_EQ(ReadFile(confirm), program);
}
