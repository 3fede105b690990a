/*
 * Compares FileMd5 with fixed digests of short texts and with the host's md5sum for generated
 * files whose sizes lie around multiples of 8192 bytes; a path that does not exist must throw
 * std::runtime_error instead of giving a digest.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "DownloadTestHelpers.h"
#include "download/FileChecksum.h"
#include "support/HostPath.h"
#include "support/Process.h"
#include "support/TempDir.h"

using DownloadTests::PatternBytes;
using Telvora::UpdateManager::FileMd5;
using TestSupport::TempDir;

namespace {


std::string Md5sumOf(const boost::filesystem::path& path)
{
    // md5sum is a program of the host (under Wine too): it is given the host's path.
    TestSupport::ProcessResult result = TestSupport::RunProcess({"/usr/bin/md5sum", TestSupport::HostPath(path)});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    // md5sum prints the 32 hex digits first and the file name after them, so the cut leaves the
    // bare digest.
    return result.output.substr(0, 32);
}

} // namespace

TEST(FileMd5, MatchesKnownDigests)
{
    TempDir dir;
    const struct
    {
        std::string content;
        std::string digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    for (const auto& c : cases) {
        TestSupport::WriteFile(dir / "file", c.content);
        EXPECT_EQ(FileMd5(dir / "file"), c.digest) << '"' << c.content << '"';
    }
}

TEST(FileMd5, AgreesWithMd5sumAcrossBlockBoundaries)
{
    TempDir dir;
    // One byte short of 8192, exactly 8192, one byte more, then three times 8192 with a rest of 5
    // (24581 bytes).
    for (std::size_t size : {std::size_t(8191), std::size_t(8192), std::size_t(8193), std::size_t(3 * 8192 + 5)}) {
        TestSupport::WriteFile(dir / "file", PatternBytes(size));
        EXPECT_EQ(FileMd5(dir / "file"), Md5sumOf(dir / "file")) << size << " bytes";
    }
}

TEST(FileMd5, ThrowsForAMissingFile)
{
    TempDir dir;
    EXPECT_THROW(FileMd5(dir / "missing"), std::runtime_error);
}
