#include "common/FileLock.h"
#include "common/SafeFile.h"

#include <gtest/gtest.h>

#include "WinTestSupport.h"

namespace {

using Telvora::FileLock;
using Telvora::SafeFile;
using Telvora::SafeOpenResult;

TEST(SafeFileWin, OurFileIsOpenedAndWrittenThroughItsHandle)
{
    WinTest::TempDir dir("safe file");
    const std::string path = dir / "setup.exe";
    SafeFile file;
    ASSERT_EQ(file.Open(path, SafeFile::Access::ReadWriteCreate), SafeOpenResult::Opened);
    ASSERT_TRUE(file.Append("abc", 3));
    ASSERT_TRUE(file.Truncate(1));
    ASSERT_TRUE(file.Append("de", 2));
    char buffer[8] = {};
    EXPECT_EQ(file.ReadAt(0, buffer, sizeof(buffer)), 3);
    EXPECT_EQ(std::string(buffer, 3), "ade");
    EXPECT_EQ(file.Size(), 3);
    EXPECT_TRUE(file.IsAt(path));
    {
        SafeFile second;
        ASSERT_EQ(second.Open(path, SafeFile::Access::ReadWrite), SafeOpenResult::Opened);
        const FileLock held(file);
        EXPECT_TRUE(held.Held());
        EXPECT_FALSE(FileLock(second).Held());
    }
    file.Close();
    EXPECT_EQ(WinTest::ReadFile(path), "ade");

    SafeFile missing;
    EXPECT_EQ(missing.Open(dir / "missing.exe", SafeFile::Access::Read), SafeOpenResult::Missing);
    EXPECT_EQ(missing.Open(dir / "gone\\missing.exe", SafeFile::Access::Read), SafeOpenResult::Missing);
}

// The confirm file is written from the installer while the download still
// holds it open for writing: a reader opens it beside the writer and sees what
// the writer appends, as on POSIX, and the writer's lock stays with the writer.
TEST(SafeFileWin, ReaderOpensTheFileWhileTheWriterHoldsIt)
{
    WinTest::TempDir dir("safe file");
    const std::string path = dir / "setup.exe";
    SafeFile writer;
    ASSERT_EQ(writer.Open(path, SafeFile::Access::ReadWriteCreate), SafeOpenResult::Opened);
    const FileLock lock(writer);
    ASSERT_TRUE(lock.Held());
    ASSERT_TRUE(writer.Append("abc", 3));

    SafeFile reader;
    ASSERT_EQ(reader.Open(path, SafeFile::Access::Read), SafeOpenResult::Opened) << reader.Problem();
    EXPECT_EQ(reader.Size(), 3);
    ASSERT_TRUE(writer.Append("de", 2));
    char buffer[8] = {};
    EXPECT_EQ(reader.ReadAt(0, buffer, sizeof(buffer)), 5);
    EXPECT_EQ(std::string(buffer, 5), "abcde");
    EXPECT_FALSE(reader.Append("x", 1));
    EXPECT_TRUE(reader.IsAt(path));
    EXPECT_FALSE(FileLock(reader).Held());

    // A second writer (another downloader) opens it too, and finds it locked.
    SafeFile second;
    ASSERT_EQ(second.Open(path, SafeFile::Access::ReadWrite), SafeOpenResult::Opened) << second.Problem();
    EXPECT_FALSE(FileLock(second).Held());
}

// A file opened to be run cannot be changed, renamed or deleted until it is
// closed, and is not opened while somebody still writes it.
TEST(SafeFileWin, FileToBeRunIsPinned)
{
    WinTest::TempDir dir("safe file");
    const std::string path = dir / "setup.exe";
    WinTest::WriteText(path, "installer");
    {
        SafeFile pinned;
        ASSERT_EQ(pinned.Open(path, SafeFile::Access::ReadToRun), SafeOpenResult::Opened) << pinned.Problem();
        // The refusal is the point here, not the wait for the holder to let go.
        SafeFile writer;
        writer.SetSharingWait(std::chrono::milliseconds(0));
        EXPECT_EQ(writer.Open(path, SafeFile::Access::ReadWrite), SafeOpenResult::Failed);
        EXPECT_TRUE(writer.Held());
        EXPECT_FALSE(MoveFileA(path.c_str(), (dir / "moved.exe").c_str()));
        EXPECT_FALSE(DeleteFileA(path.c_str()));
        SafeFile reader;
        EXPECT_EQ(reader.Open(path, SafeFile::Access::Read), SafeOpenResult::Opened) << reader.Problem();
        EXPECT_TRUE(pinned.IsAt(path));
    }
    {
        SafeFile writer;
        ASSERT_EQ(writer.Open(path, SafeFile::Access::ReadWrite), SafeOpenResult::Opened);
        SafeFile pinned;
        pinned.SetSharingWait(std::chrono::milliseconds(0));
        EXPECT_EQ(pinned.Open(path, SafeFile::Access::ReadToRun), SafeOpenResult::Failed);
        EXPECT_TRUE(pinned.Held());
    }
    EXPECT_EQ(WinTest::ReadFile(path), "installer");
    EXPECT_TRUE(DeleteFileA(path.c_str()));
}

// A second hard link to the user's file is refused, and the file is left alone.
TEST(SafeFileWin, HardLinkIsNotOurs)
{
    WinTest::TempDir dir("safe file");
    const std::string user = dir / "user.txt";
    const std::string path = dir / "setup.exe";
    WinTest::WriteText(user, "the user's own file");
    ASSERT_TRUE(CreateHardLinkA(path.c_str(), user.c_str(), nullptr));
    for (SafeFile::Access access :
         {SafeFile::Access::Read, SafeFile::Access::ReadToRun, SafeFile::Access::ReadWriteCreate}) {
        SafeFile file;
        EXPECT_EQ(file.Open(path, access), SafeOpenResult::NotOurs);
        EXPECT_EQ(file.Problem(), "it has other hard links");
    }
    EXPECT_EQ(WinTest::ReadFile(user), "the user's own file");
}

// A symbolic link is opened as itself and refused; where the system does not
// let us create one, there is nothing to check.
TEST(SafeFileWin, SymbolicLinkIsNotOurs)
{
    WinTest::TempDir dir("safe file");
    const std::string user = dir / "user.txt";
    const std::string path = dir / "setup.exe";
    WinTest::WriteText(user, "the user's own file");
    if (!CreateSymbolicLinkA(path.c_str(), user.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "symbolic links cannot be created here (error " << GetLastError() << ")";
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        GTEST_SKIP() << "this system does not show symbolic links as reparse points";
    SafeFile file;
    EXPECT_EQ(file.Open(path, SafeFile::Access::ReadWriteCreate), SafeOpenResult::NotOurs);
    EXPECT_EQ(file.Problem(), "it is a symbolic link");
    EXPECT_EQ(WinTest::ReadFile(user), "the user's own file");
}

// Another file at the path, or a second name given to ours since it was
// opened: the path no longer names a file of our own.
TEST(SafeFileWin, IsAtComparesTheFileAndItsLinks)
{
    WinTest::TempDir dir("safe file");
    const std::string path = dir / "setup.exe";
    const std::string other = dir / "other.exe";
    WinTest::WriteText(path, "ours");
    WinTest::WriteText(other, "theirs");
    SafeFile file;
    ASSERT_EQ(file.Open(path, SafeFile::Access::ReadWrite), SafeOpenResult::Opened);
    EXPECT_TRUE(file.IsAt(path));
    EXPECT_FALSE(file.IsAt(other));
    EXPECT_FALSE(file.IsAt(dir / "missing.exe"));
    ASSERT_TRUE(CreateHardLinkA((dir / "second.exe").c_str(), path.c_str(), nullptr));
    EXPECT_FALSE(file.IsAt(path));
}

} // namespace
