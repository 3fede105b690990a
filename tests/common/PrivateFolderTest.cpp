/*
 * Builds folder layouts in temporary directories and checks what MakePrivateFolder and
 * CheckPrivateFolder say about them, then tries OnlyTrustedCanChange on a file with changing
 * rights. Each row of the main test prepares a layout around a base folder, asks for the private
 * folders below it, and then runs the check, which must give the same state. Refusals are matched
 * by state and by a piece of the problem text. Steps that need another user's file are left out
 * where ownership cannot be changed.
 */
#include "common/PrivateFolder.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <functional>
#include <iostream>
#include <sys/stat.h>

#include "support/FolderRights.h"
#include "support/TempDir.h"

namespace fs = boost::filesystem;
using Telvora::FolderState;
using Telvora::OwnFolder;
using TestSupport::TempDir;

namespace {

// lstat looks at the path itself, so a link would show its own rights and not its target's. The
// mask drops the file type but keeps the setuid, setgid and sticky bits, so a comparison with 0700
// rules those out too.
mode_t Mode(const fs::path& path)
{
    // Zeroed because EXPECT_EQ only records a failed lstat; the function goes on and then returns
    // 0.
    struct stat info
    {
    };
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The user's folders above ours are made where missing and followed where they
// are links; each folder of our own is made private, and refused when it is a
// link, not a folder, another user's, or writable by others.
TEST(PrivateFolder, MadeOrRefused)
{
    // problem is a piece the message must contain; the empty one in the Ready row is found in any
    // text.
    struct Case
    {
        const char* name;
        std::function<std::string(const fs::path& base, const fs::path& elsewhere)> prepare; // "" or why skipped
        FolderState expected;
        const char* problem;
    };
    const auto nothing = [](const fs::path&, const fs::path&) { return std::string(); };
    const Case cases[] = {
        {"nothing there yet", nothing, FolderState::Ready, ""},
        {"the user's folder is a link",
         [](const fs::path& base, const fs::path& elsewhere) {
             // Only the parent is made, since the link itself has to take the place of base.
             fs::create_directories(base.parent_path());
             fs::create_directory_symlink(elsewhere, base);
             return std::string();
         },
         FolderState::Ready, ""},
        {"our folder is a link",
         [](const fs::path& base, const fs::path& elsewhere) {
             fs::create_directories(base);
             fs::create_directory_symlink(elsewhere, base / "telvora");
             return std::string();
         },
         FolderState::NotOurs, "/telvora\" is a link"},
        {"our folder is a file",
         [](const fs::path& base, const fs::path&) {
             TestSupport::WriteFile(base / "telvora" / "updater", "x");
             return std::string();
         },
         FolderState::NotOurs, "/updater\" is not a folder"},
        {"our folder can be written by the group",
         [](const fs::path& base, const fs::path&) {
             fs::create_directories(base / "telvora");
             // Set explicitly, because the usual umask strips the group's write bit from a new
             // folder.
             fs::permissions(base / "telvora", fs::perms(0770));
             return std::string();
         },
         FolderState::NotOurs, "/telvora\" can be written by other users"},
        {"our folder is another user's",
         [](const fs::path& base, const fs::path&) {
             fs::create_directories(base / "telvora" / "updater");
             return TestSupport::GiveToAnotherUser(base / "telvora" / "updater");
         },
         FolderState::NotOurs, "/updater\" belongs to another user"},
        {"the user's folder is a file",
         [](const fs::path& base, const fs::path&) {
             TestSupport::WriteFile(base, "x");
             return std::string();
         },
         FolderState::Failed, "is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir top;
        TempDir elsewhere;
        // Neither home nor .cache exists until prepare makes them, so the first case needs the
        // whole chain created.
        const fs::path base = top / "home" / ".cache";
        const std::string skipped = c.prepare(base, elsewhere.Path());
        if (!skipped.empty()) {
            // Not "[  SKIPPED ]": ctest would take the whole test for skipped.
            std::cout << "case not run here: " << c.name << ": " << skipped << "\n";
            continue;
        }
        const OwnFolder folder{base.string(), {"telvora", "updater"}};
        std::string problem;
        EXPECT_EQ(Telvora::MakePrivateFolder(folder, problem), c.expected) << problem;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        if (c.expected == FolderState::Ready) {
            EXPECT_TRUE(fs::is_directory(folder.Path()));
            EXPECT_EQ(Mode(base / "telvora"), 0700u);
            EXPECT_EQ(Mode(base / "telvora" / "updater"), 0700u);
            EXPECT_EQ(Telvora::CheckPrivateFolder(folder, problem), FolderState::Ready) << problem;
        } else {
            EXPECT_EQ(Telvora::CheckPrivateFolder(folder, problem), c.expected);
        }
        // Where telvora is a link to elsewhere, going on to make updater would leave it there.
        // Ready rows are left out because a linked base does put telvora into elsewhere.
        if (c.expected != FolderState::Ready) {
            EXPECT_TRUE(fs::is_empty(elsewhere.Path())) << "made through a link";
        }
    }
}

TEST(PrivateFolder, CheckingMakesNothing)
{
    TempDir top;
    const OwnFolder folder{(top / "state").string(), {"telvora"}};
    std::string problem;
    EXPECT_EQ(Telvora::CheckPrivateFolder(folder, problem), FolderState::Missing);
    EXPECT_FALSE(fs::exists(top / "state"));
    // A relative base must fail, or the folder would land in whatever directory the test runs in.
    EXPECT_EQ(Telvora::MakePrivateFolder(OwnFolder{"relative/base", {"telvora"}}, problem), FolderState::Failed);
    EXPECT_FALSE(fs::exists("relative"));
}

// What may be obeyed: the user's or root's, and nobody else may write it.
TEST(PrivateFolder, OnlyTrustedCanChange)
{
    TempDir top;
    const fs::path file = top / "log.conf";
    TestSupport::WriteFile(file, "x");
    std::string problem;
    fs::permissions(file, fs::perms(0644));
    EXPECT_TRUE(Telvora::OnlyTrustedCanChange(file.string(), problem)) << problem;
    EXPECT_TRUE(Telvora::OnlyTrustedCanChange(top.Str(), problem)) << problem;
    fs::permissions(file, fs::perms(0664));
    EXPECT_FALSE(Telvora::OnlyTrustedCanChange(file.string(), problem));
    EXPECT_NE(problem.find("can be written by other users"), std::string::npos) << problem;
    // Back to 0644, so that ownership is the only thing left to object to.
    fs::permissions(file, fs::perms(0644));
    if (TestSupport::GiveToAnotherUser(file).empty()) {
        EXPECT_FALSE(Telvora::OnlyTrustedCanChange(file.string(), problem));
        EXPECT_NE(problem.find("belongs to another user"), std::string::npos) << problem;
    }
    // A path that does not exist gets false, not the benefit of the doubt.
    EXPECT_FALSE(Telvora::OnlyTrustedCanChange((top / "missing").string(), problem));
}

} // namespace
