/*
 * Checks which kinds of entry at a path SafeFile agrees to open, what an opened handle then
 * allows, and that FileLock admits one holder per file. The table test gives each case a fresh
 * temporary folder, puts an entry at "setup.exe" through Plant, opens it and compares the result,
 * the problem text and the neighbouring "user.txt". The other two tests work on plain files: one
 * changes what the path names while the handle stays open, the other lets two handles on one file
 * compete for the lock.
 */
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "common/FileLock.h"
#include "common/SafeFile.h"
#include "support/TempDir.h"

using Telvora::FileLock;
using Telvora::SafeFile;
using Telvora::SafeOpenResult;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;
namespace fs = boost::filesystem;

namespace {

// Written to "user.txt" before the open and compared after the close, so a write that reached the
// user's file through a link shows up as a difference.
const std::string kUserText = "the user's own file\n";

// What can be found at the path we mean to use: the user's file sits at
// "user.txt" beside it.
enum class Planted
{
    Nothing,
    OurFile,
    SymbolicLink,
    DanglingLink,
    // Shares its inode with "user.txt" and is a regular file by type, so only the link count of 2
    // gives it away.
    HardLink,
    Folder,
    // A blocking open of a fifo for reading waits for a writer, and none exists here, so an Open
    // that waited would hang this case instead of failing it.
    Fifo,
};

// The path must still be free, and `user` must already exist, because a hard link cannot be made
// to a missing file.
void Plant(Planted what, const fs::path& path, const fs::path& user)
{
    switch (what) {
    case Planted::Nothing:
        break;
    case Planted::OurFile:
        WriteFile(path, "ours");
        break;
    case Planted::SymbolicLink:
        fs::create_symlink(user, path);
        break;
    case Planted::DanglingLink:
        // The target is missing on purpose: a creating open that followed the link would make
        // "not-yet.txt", which the test looks for at the end of every case.
        fs::create_symlink(user.parent_path() / "not-yet.txt", path);
        break;
    case Planted::HardLink:
        fs::create_hard_link(user, path);
        break;
    case Planted::Folder:
        fs::create_directories(path);
        break;
    case Planted::Fifo:
        // ASSERT_EQ returns from the function it stands in, so Plant has to stay void; a failure
        // is recorded, but the caller carries on.
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        break;
    }
}

} // namespace

// Only a regular file with one name, reached without a link, is opened; every
// other thing at the path is left exactly as it was, the user's file included.
TEST(SafeFile, OpensOnlyAFileOfOurOwn)
{
    struct Case
    {
        const char* name;
        Planted planted;
        SafeFile::Access access;
        SafeOpenResult result;
        // Empty for Missing as well as for Opened; in this table only NotOurs comes with a text.
        const char* problem;
    };
    const Case cases[] = {
        {"our file, read", Planted::OurFile, SafeFile::Access::Read, SafeOpenResult::Opened, ""},
        {"our file, to run", Planted::OurFile, SafeFile::Access::ReadToRun, SafeOpenResult::Opened, ""},
        {"our file, write", Planted::OurFile, SafeFile::Access::ReadWrite, SafeOpenResult::Opened, ""},
        {"nothing, read", Planted::Nothing, SafeFile::Access::Read, SafeOpenResult::Missing, ""},
        {"nothing, create", Planted::Nothing, SafeFile::Access::ReadWriteCreate, SafeOpenResult::Opened, ""},
        {"symbolic link, read", Planted::SymbolicLink, SafeFile::Access::Read, SafeOpenResult::NotOurs,
         "it is a symbolic link"},
        {"symbolic link, to run", Planted::SymbolicLink, SafeFile::Access::ReadToRun, SafeOpenResult::NotOurs,
         "it is a symbolic link"},
        {"symbolic link, create", Planted::SymbolicLink, SafeFile::Access::ReadWriteCreate, SafeOpenResult::NotOurs,
         "it is a symbolic link"},
        {"dangling link, create", Planted::DanglingLink, SafeFile::Access::ReadWriteCreate, SafeOpenResult::NotOurs,
         "it is a symbolic link"},
        {"hard link, read", Planted::HardLink, SafeFile::Access::Read, SafeOpenResult::NotOurs,
         "it has other hard links"},
        {"hard link, to run", Planted::HardLink, SafeFile::Access::ReadToRun, SafeOpenResult::NotOurs,
         "it has other hard links"},
        {"hard link, create", Planted::HardLink, SafeFile::Access::ReadWriteCreate, SafeOpenResult::NotOurs,
         "it has other hard links"},
        {"folder, read", Planted::Folder, SafeFile::Access::Read, SafeOpenResult::NotOurs,
         "it is not a regular file"},
        {"folder, create", Planted::Folder, SafeFile::Access::ReadWriteCreate, SafeOpenResult::NotOurs,
         "it is not a regular file"},
        {"fifo, read", Planted::Fifo, SafeFile::Access::Read, SafeOpenResult::NotOurs, "it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path user = dir / "user.txt";
        WriteFile(user, kUserText);
        // Set explicitly so that the comparison at the end does not depend on the umask, and a
        // mode change that reached the user's file is noticed.
        fs::permissions(user, fs::owner_read | fs::owner_write);
        const fs::path path = dir / "setup.exe";
        Plant(c.planted, path, user);

        SafeFile file;
        EXPECT_EQ(file.Open(path.string(), c.access), c.result);
        EXPECT_EQ(file.IsOpen(), c.result == SafeOpenResult::Opened);
        EXPECT_EQ(file.Problem(), c.problem);
        const bool readOnly = c.access == SafeFile::Access::Read || c.access == SafeFile::Access::ReadToRun;
        if (file.IsOpen() && readOnly) {
            // Of the read-only cases only those with our own file open, so the size is that of
            // "ours", 4 bytes.
            EXPECT_EQ(file.Size(), 4);
            EXPECT_FALSE(file.Append("x", 1));
            EXPECT_TRUE(file.IsAt(path.string()));
        } else if (file.IsOpen()) {
            // Through the handle: emptied, written, read back, made executable.
            ASSERT_TRUE(file.Truncate(0));
            // The two appends leave "abcde", so a read from offset 1 with room for 8 bytes returns
            // the 4 that remain, "bcde". Without the truncation the case that starts with "ours"
            // would hold 9 bytes.
            ASSERT_TRUE(file.Append("abc", 3));
            ASSERT_TRUE(file.Append("de", 2));
            char buffer[8] = {};
            EXPECT_EQ(file.ReadAt(1, buffer, sizeof(buffer)), 4);
            EXPECT_EQ(std::string(buffer, 4), "bcde");
            EXPECT_EQ(file.Size(), 5);
            EXPECT_TRUE(file.MakeExecutable());
            EXPECT_NE(fs::status(path).permissions() & fs::owner_exe, 0);
            EXPECT_TRUE(file.IsAt(path.string()));
        }
        file.Close();
        EXPECT_EQ(ReadFile(user), kUserText);
        EXPECT_EQ(fs::status(user).permissions() & fs::perms_mask, fs::owner_read | fs::owner_write);
        EXPECT_FALSE(fs::exists(dir / "not-yet.txt")) << "created through a dangling link";
    }
}

// The path must still name the opened file: a file renamed over it, or a link
// put in its place, is another file.
TEST(SafeFile, IsAtTellsWhetherThePathStillNamesTheOpenedFile)
{
    TempDir dir;
    const fs::path path = dir / "setup.exe";
    WriteFile(path, "ours");
    SafeFile file;
    ASSERT_EQ(file.Open(path.string(), SafeFile::Access::Read), SafeOpenResult::Opened);
    EXPECT_TRUE(file.IsAt(path.string()));

    WriteFile(dir / "other.exe", "theirs");
    // The name stays the same but now leads to another inode, while `file` keeps the old one open;
    // comparing names or contents alone would not be enough.
    fs::rename(dir / "other.exe", path);
    EXPECT_FALSE(file.IsAt(path.string()));

    fs::remove(path);
    EXPECT_FALSE(file.IsAt(path.string()));
    fs::create_symlink(dir / "elsewhere", path);
    EXPECT_FALSE(file.IsAt(path.string()));
}

// Two opens of one file exclude each other's lock, even in one process, and
// the lock goes with the object.
TEST(FileLock, OneHolderPerFile)
{
    TempDir dir;
    const fs::path path = dir / "setup.exe";
    SafeFile first;
    SafeFile second;
    // The first open creates the file and the second finds it there; ReadWriteCreate has to report
    // Opened for both.
    ASSERT_EQ(first.Open(path.string(), SafeFile::Access::ReadWriteCreate), SafeOpenResult::Opened);
    ASSERT_EQ(second.Open(path.string(), SafeFile::Access::ReadWriteCreate), SafeOpenResult::Opened);
    {
        // The inner block ends the lock's life while `first` stays open, so the success after it
        // shows that destroying the FileLock releases the lock, without closing the file.
        const FileLock held(first);
        EXPECT_TRUE(held.Held());
        EXPECT_FALSE(FileLock(second).Held());
    }
    EXPECT_TRUE(FileLock(second).Held());
    EXPECT_FALSE(FileLock(SafeFile()).Held());
}
