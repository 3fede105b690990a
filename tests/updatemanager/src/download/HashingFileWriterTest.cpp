/*
 * Drives HashingFileWriter, a stream buffer that writes to a SafeFile and digests the content. The
 * file is opened first, then the writer on it with the number of bytes already present; data goes
 * in through an std::ostream or through Space and Commit, and the digests are read after Close.
 * MD5 and SHA-256 must cover the whole file, earlier bytes included. Where the file cannot be
 * written or holds less than announced, the MD5 must stay empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <ostream>
#include <string>

#include "common/SafeFile.h"
#include "DownloadTestHelpers.h"
#include "download/FileChecksum.h"
#include "download/HashingFileWriter.h"
#include "support/ReleaseTestKeys.h"
#include "support/TempDir.h"

using Telvora::SafeFile;
using DownloadTests::PatternBytes;
using Telvora::UpdateManager::FileMd5;
using Telvora::UpdateManager::HashingFileWriter;
using TestSupport::ReadFile;
using TestSupport::TempDir;

namespace {


} // namespace

TEST(HashingFileWriter, DigestIsThatOfTheWholeFileIncludingThePresentPart)
{
    TempDir dir;
    const struct
    {
        std::size_t present;
        std::size_t appended;
        bool inPlace;
    } cases[] = {{0, 0, false},       {0, 100, false},          {1000, 0, false}, {1000, 300 * 1024 + 17, false},
                 {8192 * 3 + 1, 8192, false}, {0, 600 * 1024, false}, {0, 100, true},   {1000, 300 * 1024 + 17, true},
                 {0, 600 * 1024, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.present) + " present, " + std::to_string(c.appended) + " appended" +
                     (c.inPlace ? " in place" : ""));
        const auto path = dir / "file";
        // The cases share one file name, and a case with nothing present writes no file of its
        // own: without the removal it would open the bytes of the case before.
        boost::filesystem::remove(path);
        const std::string present = PatternBytes(c.present, 1);
        const std::string appended = PatternBytes(c.appended, 2);
        if (c.present > 0)
            TestSupport::WriteFile(path, present);

        SafeFile file;
        file.Open(path.string(), SafeFile::Access::ReadWriteCreate);
        HashingFileWriter writer;
        ASSERT_TRUE(writer.Open(file, static_cast<int64_t>(c.present)));
        std::ostream out(&writer);
        // Written the ways the HTTP client writes: through the stream in blocks of
        // at most 8192 bytes, or in place into the lent block, in pieces that do not
        // line up with it; the position is asked after each.
        std::size_t at = 0;
        // The count of pieces ends the loop should a lent block have no room, as n would then be 0
        // and the position stand still. 600 KiB in blocks of 8192 need only 75 rounds.
        for (int piece = 0; at < appended.size() && piece < 10000; ++piece) {
            std::size_t n = std::min<std::size_t>(8192, appended.size() - at);
            if (c.inPlace) {
                std::size_t room = 0;
                char* space = writer.Space(room);
                ASSERT_NE(space, nullptr);
                // The last bound runs through 5000, 75000 and 145000 bytes in turn; the room lent
                // and the bytes left cut it down further.
                n = std::min({room, appended.size() - at, std::size_t(5000) + piece % 3 * 70000});
                std::copy_n(appended.data() + at, n, space);
                writer.Commit(n);
            } else {
                out.write(appended.data() + at, static_cast<std::streamsize>(n));
            }
            at += n;
            // Positions count from the start of the file, not from the first appended byte: 1000
            // present and 8192 written give 9192.
            EXPECT_EQ(static_cast<std::size_t>(out.tellp()), c.present + at);
            EXPECT_EQ(writer.Position(), static_cast<int64_t>(c.present + at));
        }
        ASSERT_TRUE(writer.Close());

        EXPECT_EQ(ReadFile(path), present + appended);
        EXPECT_EQ(writer.Position(), static_cast<int64_t>(c.present + c.appended));
        EXPECT_EQ(writer.Digest(), FileMd5(path));
        EXPECT_EQ(writer.Sha256Digest(), TestSupport::Sha256Hex(present + appended));
    }
}

TEST(HashingFileWriter, GivesNoDigestWhenTheFileCannotBeWrittenOrIsShorterThanSaid)
{
    TempDir dir;
    {
        SafeFile file;
        // The parent folder does not exist, so no file can be created here and the failure has to
        // surface in the writer's Open.
        file.Open((dir / "missing-folder" / "file").string(), SafeFile::Access::ReadWriteCreate);
        HashingFileWriter writer;
        EXPECT_FALSE(writer.Open(file, 0));
        // No room is lent once nothing can be written: a reader stops instead of spinning.
        std::size_t room = 1;
        // The room was set to 1 beforehand, so the 0 expected next can only come from Space.
        EXPECT_EQ(writer.Space(room), nullptr);
        EXPECT_EQ(room, 0u);
        EXPECT_FALSE(writer.Good());
        std::ostream out(&writer);
        out.write("abc", 3);
        EXPECT_FALSE(writer.Close());
        EXPECT_EQ(writer.Digest(), "");
    }
    {
        TestSupport::WriteFile(dir / "short", "12345");
        SafeFile file;
        file.Open((dir / "short").string(), SafeFile::Access::ReadWrite);
        HashingFileWriter writer;
        // Ten bytes are said to be present but the file holds five, so the present part cannot be
        // digested as announced.
        EXPECT_FALSE(writer.Open(file, 10));
        writer.Close();
        EXPECT_EQ(writer.Digest(), "");
    }
}
