#include "common/SharingRetry.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>

#include "common/RemoveFile.h"
#include "common/SafeFile.h"
#include "common/SharingRetryCases.h"
#include "support/posix/BusyProgram.h"
#include "support/TempDir.h"

using namespace TestSupport;
using Telvora::SafeFile;
namespace fs = boost::filesystem;

TEST(SharingRetry, TriesAgainOnlyWhileTheFileIsHeldAndUpToTheLimit)
{
    TestCases::RunSharingRetryCases();
}

TEST(SharingRetry, TellsSharingViolationsFromOtherErrors)
{
    TestCases::CheckSharingErrorClasses();
}


// The file a running program was started from is busy until the program ends:
// an open for writing waits for that within the limit, and past the limit
// fails naming the system's error; one for reading never waits.
TEST(SharingRetry, SafeFileWaitsForARunningProgramToLetGo)
{
    TempDir dir("sharing-retry");
    const fs::path program = dir / "installer";
    {
        BusyProgram running(program, 1);
        ASSERT_TRUE(running.Started());
        SafeFile reader;
        ASSERT_EQ(reader.Open(program.string(), SafeFile::Access::Read), Telvora::SafeOpenResult::Opened);

        SafeFile writer;
        writer.SetSharingWait(std::chrono::seconds(60));
        EXPECT_EQ(writer.Open(program.string(), SafeFile::Access::ReadWrite), Telvora::SafeOpenResult::Opened)
            << writer.Problem();
        EXPECT_FALSE(writer.Held());
        EXPECT_TRUE(running.Wait(std::chrono::seconds(10)));
    }
    {
        BusyProgram running(program, 30);
        ASSERT_TRUE(running.Started());
        SafeFile writer;
        writer.SetSharingWait(std::chrono::milliseconds(300));
        EXPECT_EQ(writer.Open(program.string(), SafeFile::Access::ReadWrite), Telvora::SafeOpenResult::Failed);
        EXPECT_TRUE(writer.Held());
        // The wait is measured on the real clock: at least the limit.
        EXPECT_EQ(writer.Problem().rfind("held by another program for ", 0), 0u) << writer.Problem();
        EXPECT_NE(writer.Problem().find(" ms: " + Telvora::SystemErrorText(TestCases::kLocked)), std::string::npos)
            << writer.Problem();
    }
}

// A removal counts what is already gone as done, and fails at once, naming the
// system's error, for what it must not or cannot remove.
TEST(SharingRetry, RemoveFile)
{
    TempDir dir("sharing-retry");
    const fs::path file = dir / "setup.exe";
    WriteFile(file, "x");
    std::string problem;
    EXPECT_TRUE(Telvora::RemoveFile(file, problem)) << problem;
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(Telvora::RemoveFile(file, problem)) << problem;
    EXPECT_TRUE(Telvora::RemoveFile(dir / "missing" / "setup.exe", problem)) << problem;

    const fs::path folder = dir / "folder";
    fs::create_directories(folder);
    Telvora::SharingRetryPolicy policy;
    policy.limit = std::chrono::seconds(60);
    EXPECT_FALSE(Telvora::RemoveFile(folder, problem, policy));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(problem.find("held by another program"), std::string::npos) << problem;
    EXPECT_FALSE(problem.empty());
}
