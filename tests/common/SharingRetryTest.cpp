#include "common/SharingRetry.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>

#include "common/RemoveFile.h"
#include "common/SafeFile.h"
#include "common/SharingRetryCases.h"
#include "support/BackgroundProcess.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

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

namespace {

// Whether some process runs the program at `path` (its image is mapped: from
// then on the file is busy).
bool SomeProcessRuns(const fs::path& path)
{
    boost::system::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        boost::system::error_code ignored;
        if (fs::read_symlink(it->path() / "exe", ignored) == path)
            return true;
    }
    return false;
}

// A copy of a real program, running: the system refuses to open it for
// writing (ETXTBSY) until it has ended.
struct RunningProgram
{
    explicit RunningProgram(const fs::path& copy, const std::string& seconds)
    {
        fs::copy_file("/bin/sleep", copy, fs::copy_options::overwrite_existing);
        process = std::make_unique<BackgroundProcess>(std::vector<std::string>{copy.string(), seconds},
                                                      std::map<std::string, std::string>{});
        // Opening it for writing before it has started would keep it from starting.
        started = WaitUntil([&] { return SomeProcessRuns(copy); }, std::chrono::seconds(10),
                            std::chrono::milliseconds(10));
    }
    std::unique_ptr<BackgroundProcess> process;
    bool started = false;
};

} // namespace

// The file a running program was started from is busy until the program ends:
// an open for writing waits for that within the limit, and past the limit
// fails naming the system's error; one for reading never waits.
TEST(SharingRetry, SafeFileWaitsForARunningProgramToLetGo)
{
    TempDir dir("sharing-retry");
    const fs::path program = dir / "installer";
    {
        RunningProgram running(program, "1");
        ASSERT_TRUE(running.started);
        SafeFile reader;
        ASSERT_EQ(reader.Open(program.string(), SafeFile::Access::Read), Telvora::SafeOpenResult::Opened);

        SafeFile writer;
        writer.SetSharingWait(std::chrono::seconds(60));
        EXPECT_EQ(writer.Open(program.string(), SafeFile::Access::ReadWrite), Telvora::SafeOpenResult::Opened)
            << writer.Problem();
        EXPECT_FALSE(writer.Held());
        EXPECT_TRUE(running.process->Wait(std::chrono::seconds(10)));
    }
    {
        RunningProgram running(program, "30");
        ASSERT_TRUE(running.started);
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
