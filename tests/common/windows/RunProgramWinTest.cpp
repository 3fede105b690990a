#include "common/Relaunch.h"
#include "common/RunProgram.h"

#include <gtest/gtest.h>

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

TEST(RelaunchWin, ProductThatCannotStartLeavesTheUpdaterRunning)
{
    WinTest::TempDir dir("relaunch");
    EXPECT_FALSE(Telvora::RelaunchProduct({dir / "missing product.exe", "--open"}));
    EXPECT_FALSE(Telvora::RelaunchProduct({}));
}

} // namespace
