#include "common/Relaunch.h"
#include "common/RunProgram.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

#include "WinTestSupport.h"

namespace {

// An installer in a folder with a space: the quoted path arrives as one first
// argument, "/SILENT" as the second, and the exit code comes back.
TEST(RunProgramWin, InstallerInAFolderWithASpace)
{
    struct Case { int exitCode; std::vector<std::string> arguments; };
    const Case cases[] = {
        {0, {"/SILENT"}},
        {3, {"/SILENT"}},
        {0, {}},
    };
    for (const Case& c : cases) {
        WinTest::TempDir dir("run program");
        const std::string folder = dir / "Telvora Setup";
        WinTest::MakeFolder(folder);
        const std::string installer = folder + "\\setup_exit" + std::to_string(c.exitCode) + ".exe";
        ASSERT_TRUE(WinTest::CopyTo(PROBE_PATH, installer));

        EXPECT_EQ(Telvora::RunProgram(installer, c.arguments), c.exitCode);
        std::string expected = "argc=" + std::to_string(c.arguments.size() + 1) + "\n" + installer + "\n";
        for (const std::string& argument : c.arguments)
            expected += argument + "\n";
        EXPECT_EQ(WinTest::ReadFile(folder + "\\installer.log"), expected);
    }
}

TEST(RunProgramWin, ProgramThatCannotStartGivesMinusOne)
{
    WinTest::TempDir dir("run program");
    EXPECT_EQ(Telvora::RunProgram(dir / "missing setup.exe", {"/SILENT"}), -1);
}

// The updater side ends at once with 0; the product starts with the relaunch
// arguments, each one a single word, and shows it by the file it writes (its
// own exit code never reaches the caller).
TEST(RelaunchWin, UpdaterEndsWithZeroAndTheProductStarts)
{
    WinTest::TempDir dir("relaunch");
    const std::string folder = dir / "Telvora Product";
    WinTest::MakeFolder(folder);
    const std::string product = folder + "\\product.exe";
    ASSERT_TRUE(WinTest::CopyTo(PROBE_PATH, product));

    // RunProgram passes its arguments as they are, so those with a blank are
    // quoted here as the updater's own caller would quote them.
    const std::vector<std::string> relaunch = {"relaunch", "\"" + product + "\"", "--open", "\"My Project.tvp\"", "\"\""};
    EXPECT_EQ(Telvora::RunProgram(PROBE_PATH, relaunch), 0);
    EXPECT_EQ(WinTest::WaitForFile(folder + "\\product.log", std::chrono::seconds(60)), "--open\nMy Project.tvp\n\n");
}

// Neither an installer nor the product may hold the updater's files or sockets:
// the started program gets the standard handles only, even where a handle of
// the caller is inheritable.
TEST(RunProgramWin, InstallerInheritsNoHandleOfTheCaller)
{
    WinTest::TempDir dir("run program");
    const std::string installer = dir / "handles_run.exe";
    ASSERT_TRUE(WinTest::CopyTo(PROBE_PATH, installer));
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    const HANDLE held = CreateFileA((dir / "held.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    const int code = Telvora::RunProgram(installer, {std::to_string(reinterpret_cast<uintptr_t>(held))});
    CloseHandle(held);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(WinTest::ReadFile(dir / "handles_run.exe.log"), "not inherited");
    EXPECT_EQ(WinTest::ReadFile(dir / "held.txt"), "");
}

TEST(RelaunchWin, ProductInheritsNoHandleOfTheUpdater)
{
    WinTest::TempDir dir("relaunch");
    const std::string product = dir / "handles_product.exe";
    ASSERT_TRUE(WinTest::CopyTo(PROBE_PATH, product));
    EXPECT_EQ(Telvora::RunProgram(PROBE_PATH, {"relaunch-holding", "\"" + product + "\""}), 0);
    EXPECT_EQ(WinTest::WaitForFile(dir / "handles_product.exe.log", std::chrono::seconds(60)), "not inherited");
    EXPECT_EQ(WinTest::ReadFile(dir / "held.txt"), "");
}

TEST(RelaunchWin, ProductThatCannotStartLeavesTheUpdaterRunning)
{
    WinTest::TempDir dir("relaunch");
    EXPECT_FALSE(Telvora::RelaunchProduct({dir / "missing product.exe", "--open"}));
    EXPECT_FALSE(Telvora::RelaunchProduct({}));
}

// A batch file would be run by cmd.exe, which reads its command line again: an
// argument could end the command and start another. It is not started, and
// nothing the argument holds runs.
TEST(RelaunchWin, ABatchFileIsNotStarted)
{
    WinTest::TempDir dir("relaunch");
    const std::string pwned = dir / "pwn";
    for (const char* name : {"product.cmd", "product.BAT", "product.bat. "}) {
        SCOPED_TRACE(name);
        WinTest::WriteText(dir / "product.cmd", "@echo started> \"" + (dir / "started") + "\"\r\n");
        WinTest::WriteText(dir / "product.bat", "@echo started> \"" + (dir / "started") + "\"\r\n");
        EXPECT_FALSE(Telvora::RelaunchProduct({dir / name, "x\\\"&echo P>" + pwned + "&\\\""}));
    }
    // Refused before anything is started: nothing can have run meanwhile.
    EXPECT_FALSE(WinTest::FileExists(pwned));
    EXPECT_FALSE(WinTest::FileExists(dir / "started"));
}

} // namespace
