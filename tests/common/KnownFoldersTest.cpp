/*
 * Resolves the known folders against a temporary HOME and XDG_CONFIG_HOME, so that the user's real
 * settings play no part in the results. Desktop and Downloads can be named in user-dirs.dirs in
 * the config folder and otherwise lie under HOME; the program and shared data folders have fixed
 * paths.
 */
#include "common/KnownFolders.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

using Telvora::KnownFolder;
using TestSupport::ScopedEnv;
using TestSupport::TempDir;

namespace {

std::string Folder(KnownFolder folder)
{
    // A call that returns true without setting the path would show up as this text in the caller's
    // comparison.
    std::string path = "<unchanged>";
    EXPECT_TRUE(Telvora::GetKnownFolderPath(folder, path));
    return path;
}

TEST(KnownFolders, DefaultsUnderHomeWithoutUserDirsFile)
{
    TempDir home;
    ScopedEnv homeEnv("HOME", home.Str().c_str());
    ScopedEnv configEnv("XDG_CONFIG_HOME", nullptr);

    EXPECT_EQ(Folder(KnownFolder::Profile), home.Str());
    EXPECT_EQ(Folder(KnownFolder::Downloads), home.Str() + "/Downloads");
    EXPECT_EQ(Folder(KnownFolder::Desktop), home.Str() + "/Desktop");
    EXPECT_EQ(Folder(KnownFolder::ProgramFilesX64), "/opt");
    EXPECT_EQ(Folder(KnownFolder::ProgramFilesX86), "/opt");
    EXPECT_EQ(Folder(KnownFolder::ProgramData), "/var/lib");
    EXPECT_EQ(Telvora::DataFolder(), home.Str() + "/.config/telvora/");
}

TEST(KnownFolders, UserDirsFileNamesDownloadsAndDesktop)
{
    TempDir home;
    ScopedEnv homeEnv("HOME", home.Str().c_str());
    const std::string config = home.Str() + "/cfg";
    ScopedEnv configEnv("XDG_CONFIG_HOME", config.c_str());
    TestSupport::WriteFile(config + "/user-dirs.dirs",
                           "# written by xdg-user-dirs-update\n"
                           "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
                           "XDG_DOWNLOAD_DIR=\"/srv/T\\\"l\\\\chargements/\"\n"
                           "XDG_MUSIC_DIR=\"$HOME/Music\"\n");

    EXPECT_EQ(Folder(KnownFolder::Desktop), home.Str() + "/Bureau");
    EXPECT_EQ(Folder(KnownFolder::Downloads), "/srv/T\"l\\chargements");
    EXPECT_EQ(Telvora::DataFolder(), config + "/telvora/");
}

TEST(KnownFolders, MalformedUserDirsEntriesFallBack)
{
    TempDir home;
    ScopedEnv homeEnv("HOME", home.Str().c_str());
    ScopedEnv configEnv("XDG_CONFIG_HOME", "relative/ignored");
    // One value has no quotes and the other no closing quote; neither counts, and each folder
    // takes its default under HOME.
    TestSupport::WriteFile(home / ".config/user-dirs.dirs",
                           "XDG_DESKTOP_DIR=relative/path\n"
                           "XDG_DOWNLOAD_DIR=\"unterminated\n");
    EXPECT_EQ(Folder(KnownFolder::Desktop), home.Str() + "/Desktop");
    EXPECT_EQ(Folder(KnownFolder::Downloads), home.Str() + "/Downloads");
}

TEST(KnownFolders, ModulePathIsThisTestProgram)
{
    const std::string path = Telvora::GetModulePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // Only part of the path is compared, as the build folder varies.
    EXPECT_NE(path.find("common_tests"), std::string::npos) << path;
}

} // namespace
