/*
 * Checks the paths from GetKnownFolderPath, DataFolder and GetModulePath against environment
 * variables, a fixed path and the test program's own file name.
 */
#include "common/KnownFolders.h"

#include <gtest/gtest.h>

#include "WinTestSupport.h"

using Telvora::KnownFolder;

namespace {

// Each known folder against the environment that the system sets up for the
// same places.
TEST(KnownFoldersWin, EachFolderMatchesTheEnvironment)
{
    const std::string profile = WinTest::Environment("USERPROFILE");
    ASSERT_FALSE(profile.empty());
    struct Case { KnownFolder folder; std::string expected; };
    // Desktop and Downloads are expected directly under the profile, so an account with either
    // folder moved elsewhere fails here.
    const Case cases[] = {
        {KnownFolder::Profile, profile},
        {KnownFolder::Desktop, profile + "\\Desktop"},
        {KnownFolder::Downloads, profile + "\\Downloads"},
        {KnownFolder::ProgramFilesX86, WinTest::Environment("ProgramFiles(x86)")},
        {KnownFolder::ProgramFilesX64, WinTest::Environment("ProgramW6432")},
        {KnownFolder::ProgramData, WinTest::Environment("ProgramData")},
    };
    for (const Case& c : cases) {
        std::string path = "before";
        EXPECT_TRUE(Telvora::GetKnownFolderPath(c.folder, path)) << c.expected;
        // Without this, an unset variable and an empty answer would compare as equal.
        EXPECT_FALSE(c.expected.empty());
        EXPECT_EQ(path, c.expected);
    }
    EXPECT_EQ(Telvora::DataFolder(), "C:\\ProgramData\\Telvora\\");
}

TEST(KnownFoldersWin, ModulePathIsThisTestProgram)
{
    const std::string path = Telvora::GetModulePath();
    const std::string name = "\\platform_tests.exe";
    // Keeps the subtraction below from wrapping round, and guarantees that path[1] exists.
    ASSERT_GT(path.size(), name.size());
    EXPECT_EQ(path.substr(path.size() - name.size()), name);
    EXPECT_EQ(path[1], ':') << path;
}

} // namespace
