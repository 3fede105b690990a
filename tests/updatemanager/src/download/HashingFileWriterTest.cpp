#include <gtest/gtest.h>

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
    } cases[] = {{0, 0}, {0, 100}, {1000, 0}, {1000, 300 * 1024 + 17}, {8192 * 3 + 1, 8192}, {0, 600 * 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.present) + " present, " + std::to_string(c.appended) + " appended");
        const auto path = dir / "file";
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
        // Written the way the HTTP client writes: blocks of at most 8192 bytes, asking the position after each.
        for (std::size_t at = 0; at < appended.size(); at += 8192) {
            out.write(appended.data() + at, static_cast<std::streamsize>(std::min<std::size_t>(8192, appended.size() - at)));
            EXPECT_EQ(static_cast<std::size_t>(out.tellp()), c.present + std::min(appended.size(), at + 8192));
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
        file.Open((dir / "missing-folder" / "file").string(), SafeFile::Access::ReadWriteCreate);
        HashingFileWriter writer;
        EXPECT_FALSE(writer.Open(file, 0));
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
        EXPECT_FALSE(writer.Open(file, 10));
        writer.Close();
        EXPECT_EQ(writer.Digest(), "");
    }
}
