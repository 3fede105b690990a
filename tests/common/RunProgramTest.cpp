#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/RunProgram.h"
#include "support/TempDir.h"

using Telvora::QuoteProgramArgument;
using Telvora::RunProgram;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;
namespace fs = boost::filesystem;

TEST(RunProgram, ArgumentVectorReachesTheChildUnchanged)
{
    TempDir dir;
    const fs::path out = dir / "argv";
    // The shell's own command line shows argv[0] exactly as passed; the other
    // arguments hold characters a shell would interpret.
    const std::string script = "tr '\\000' '\\n' < /proc/$$/cmdline > \"$0\"";
    const int code = RunProgram("/bin/sh", {"-c", script, out.string(), "/SILENT", "a b", "$HOME;\"&'"});
    ASSERT_EQ(code, 0);
    EXPECT_EQ(ReadFile(out), "/bin/sh\n-c\n" + script + "\n" + out.string() + "\n/SILENT\na b\n$HOME;\"&'\n");
}

TEST(RunProgram, ExitCodeOrMinusOneWhenNotExitedNormally)
{
    struct Case
    {
        const char* command;
        int expected;
    };
    const Case cases[] = {
        {"exit 0", 0},
        {"exit 1", 1},
        {"exit 3", 3},
        {"kill -TERM $$", -1},
        {"kill -KILL $$", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunProgram("/bin/sh", {"-c", c.command}), c.expected) << c.command;
}

TEST(RunProgram, ProgramThatCannotStartFails)
{
    TempDir dir;
    const fs::path notExecutable = dir / "plain.sh";
    WriteFile(notExecutable, "#!/bin/sh\nexit 0\n");
    fs::permissions(notExecutable, fs::owner_read | fs::owner_write);
    const fs::path executable = dir / "ok.sh";
    WriteFile(executable, "#!/bin/sh\nexit 0\n");
    fs::permissions(executable, fs::owner_all);

    EXPECT_NE(RunProgram((dir / "missing").string(), {}), 0);
    EXPECT_NE(RunProgram(notExecutable.string(), {}), 0);
    EXPECT_NE(RunProgram(dir.Str(), {}), 0); // a folder
    // The name is a path, never looked up in PATH.
    EXPECT_NE(RunProgram("true", {}), 0);
    EXPECT_EQ(RunProgram(executable.string(), {}), 0);
}

TEST(QuoteProgramArgument, AddsOnlyMissingQuotes)
{
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\Users\\A B\\setup.exe", "\"C:\\Users\\A B\\setup.exe\""},
        {"\"C:\\x.exe\"", "\"C:\\x.exe\""},
        {"\"C:\\x.exe", "\"C:\\x.exe\""},
        {"C:\\x.exe\"", "\"C:\\x.exe\""},
        {"", "\"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuoteProgramArgument(c.first), c.second) << c.first;
}

TEST(RunProgram, ChildStartsWithCleanSignalState)
{
    // The caller blocks SIGTERM and ignores SIGPIPE; the child must not inherit either.
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigset_t previousMask;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, &previousMask), 0);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousPipe = {};
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previousPipe), 0);

    const int terminated = RunProgram("/bin/sh", {"-c", "kill -TERM $$; exit 0"});
    const int piped = RunProgram("/bin/sh", {"-c", "kill -PIPE $$; exit 0"});

    sigaction(SIGPIPE, &previousPipe, nullptr);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    EXPECT_EQ(terminated, -1);
    EXPECT_EQ(piped, -1);
}

TEST(RunProgram, ChildInheritsOnlyTheStandardDescriptors)
{
    // A file and a socket opened without close-on-exec, as the log file and a
    // connection of the updater may be.
    const int file = open("/dev/null", O_RDONLY);
    const int connection = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(file, 3);
    ASSERT_GE(connection, 3);

    TempDir dir;
    const fs::path out = dir / "descriptors";
    const int code = RunProgram(std::string(TEST_PROBE_DIR) + "/descriptor_probe", {out.string()});
    close(file);
    close(connection);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(ReadFile(out), "0 1 2\n");
}

// The program checked through a handle is the one that runs: a file put at
// its path after the check (renamed over it, or written anew in place of a
// removed one) is not started; the checked file runs, as a script too, with
// its arguments.
TEST(RunOpenedProgram, StartsTheCheckedFileNotWhatIsAtThePathNow)
{
    struct Case
    {
        const char* name;
        void (*swap)(const fs::path& path, const fs::path& other);
    };
    const Case cases[] = {
        {"renamed over", [](const fs::path& path, const fs::path& other) { fs::rename(other, path); }},
        {"removed and written anew",
         [](const fs::path& path, const fs::path& other) {
             fs::remove(path);
             fs::copy_file(other, path);
             fs::permissions(path, fs::owner_all);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path path = dir / "setup.sh";
        const fs::path ran = dir / "ran";
        WriteFile(path, "#!/bin/sh\necho checked \"$1\" > '" + ran.string() + "'\n");
        fs::permissions(path, fs::owner_all);
        const fs::path other = dir / "other.sh";
        WriteFile(other, "#!/bin/sh\necho swapped > '" + ran.string() + "'\n");
        fs::permissions(other, fs::owner_all);

        Telvora::SafeFile file;
        ASSERT_EQ(file.Open(path.string(), Telvora::SafeFile::Access::ReadToRun), Telvora::SafeOpenResult::Opened);
        c.swap(path, other);
        ASSERT_EQ(Telvora::RunOpenedProgram(file, path.string(), {"/SILENT"}, dir.Str()), 0);
        EXPECT_EQ(ReadFile(ran), "checked /SILENT\n");
    }
}
