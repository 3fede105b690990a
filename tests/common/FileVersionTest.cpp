/*
 * Reads version numbers out of PE files made by BuildPeFile, from disk through ReadFileVersion and
 * from memory through ReadPeFileVersion, and once more from the prebuilt fixtures in the shared
 * case table. The memory path lets a test shorten or patch the image without touching the disk. A
 * failing read must return false and leave the caller's text as it was, which is why several tests
 * start it at "before".
 */
#include "common/FileVersion.h"
#include "common/PeVersionReader.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <sys/stat.h>

#include "common/FileVersionCases.h"
#include "support/PeFixture.h"
#include "support/TempDir.h"

using Telvora::FixedFileVersion;
using Telvora::MemoryByteSource;
using TestSupport::BuildPeFile;
using TestSupport::PeFixtureOptions;
using TestSupport::TempDir;

namespace {

// length is given apart from bytes, so a caller can offer just the first part of a full image.
// version is written only after the read has succeeded.
bool ReadMemory(const std::string& bytes, size_t length, std::string& version)
{
    FixedFileVersion fixed;
    MemoryByteSource source(reinterpret_cast<const uint8_t*>(bytes.data()), length);
    if (!Telvora::ReadPeFileVersion(source, fixed))
        return false;
    version = Telvora::FormatFileVersion(fixed);
    return true;
}

TEST(FileVersion, ReadsPe32AndPe32PlusFiles)
{
    struct Case { bool pe32plus; uint32_t ms; uint32_t ls; const char* expected; };
    // ms and ls each pack two 16-bit fields, high half first, so 0x00010002 reads 1.2. 300 is
    // 0x12C and its low byte 0x2C is 44; 65535 in ls keeps all 16 bits.
    const Case cases[] = {
        {false, 0x00010002, 0x00030004, "1.2.3.4"},
        {true, 0x00010002, 0x00030004, "1.2.3.4"},
        // The first two fields keep only their low 8 bits: 256.300 reads 0.44.
        {false, (256u << 16) | 300u, 0x00010007, "0.44.1.7"},
        {true, 0xFFFFFFFF, 0xFFFFFFFF, "255.255.65535.65535"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        PeFixtureOptions options;
        options.pe32plus = c.pe32plus;
        options.fileVersionMS = c.ms;
        options.fileVersionLS = c.ls;
        const auto path = dir / "product.exe";
        TestSupport::WriteFile(path, BuildPeFile(options));
        std::string version;
        EXPECT_TRUE(Telvora::ReadFileVersion(path.string(), version)) << c.expected;
        EXPECT_EQ(version, c.expected);
    }
}

TEST(FileVersion, EntriesWithoutVersionLeaveTheTextAlone)
{
    TempDir dir;
    PeFixtureOptions noResource;
    noResource.resourceType = 3; // RT_ICON
    PeFixtureOptions badSignature;
    badSignature.signature = 0xFEEF04BC;
    TestSupport::WriteFile(dir / "noresource.exe", BuildPeFile(noResource));
    TestSupport::WriteFile(dir / "badsignature.exe", BuildPeFile(badSignature));
    TestSupport::WriteFile(dir / "text.exe", "MZ this is not a program\n");
    TestSupport::WriteFile(dir / "empty.exe", "");
    // Opening a named pipe for reading normally blocks until a writer comes, and none does here,
    // so the reader has to turn it away without waiting.
    ASSERT_EQ(mkfifo((dir / "fifo.exe").string().c_str(), 0600), 0);

    for (const char* name : {"noresource.exe", "badsignature.exe", "text.exe", "empty.exe", "fifo.exe", "missing.exe", "."}) {
        std::string version = "before";
        EXPECT_FALSE(Telvora::ReadFileVersion((dir / name).string(), version)) << name;
        EXPECT_EQ(version, "before") << name;
    }
}

TEST(FileVersion, EveryTruncationOfTheVersionedFileIsRefused)
{
    const std::string full = BuildPeFile();
    std::string version;
    ASSERT_TRUE(ReadMemory(full, full.size(), version));
    // The fixture's version block ends at 0x200 + 0x58 + 92; the rest of the
    // section is padding, so any cut before that end must fail cleanly.
    const size_t blockEnd = 0x200 + 0x58 + 92;
    // blockEnd is 512 + 88 + 92 = 692: lengths 0 to 691 must fail, and 692 is the shortest that
    // reads.
    for (size_t length = 0; length < blockEnd; ++length)
        ASSERT_FALSE(ReadMemory(full, length, version)) << length;
    EXPECT_TRUE(ReadMemory(full, blockEnd, version));
}

TEST(FileVersion, HostileOffsetsAreRefused)
{
    struct Case { const char* what; size_t at; uint32_t value; };
    // The offsets follow the PE32 layout: 24 skips the signature and file header, 96 + 16 reaches
    // the resource entry of the data directories, and 224 is the size of the optional header,
    // behind which the section headers start.
    const Case cases[] = {
        {"PE header past the end", 0x3C, 0xFFFFFFF0},
        {"resource RVA outside every section", 0x40 + 24 + 96 + 16, 0x7FFFFFFF},
        {"section raw data past the end", 0x40 + 24 + 224 + 20, 0xFFFFFF00},
        {"type entry pointing past the resources", 0x200 + 20, 0x80000000u | 0x7FFFFFF0},
        {"data entry with a huge size", 0x200 + 0x48 + 4, 0xFFFFFFFF},
        {"version block RVA wrapping around", 0x200 + 0x48, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        std::string bytes = BuildPeFile();
        // PE fields are little-endian, so 0xFFFFFFF0 is stored as F0 FF FF FF.
        for (int i = 0; i < 4; ++i)
            bytes[c.at + i] = static_cast<char>((c.value >> (8 * i)) & 0xFF);
        std::string version = "before";
        EXPECT_FALSE(ReadMemory(bytes, bytes.size(), version)) << c.what;
        EXPECT_EQ(version, "before");
    }
}

// The PE files that windres builds, read as GetFileVersionInfoW reads them
// in the Windows build (same table).
TEST(FileVersion, AgreesWithWindowsOnWindresFixtures)
{
#ifndef PE_FIXTURE_DIR
    GTEST_SKIP() << "mingw-w64 windres and ld are not installed";
#else
    for (const TestCases::FileVersionCase& c : TestCases::kFileVersionCases) {
        std::string version = "before";
        const std::string path = std::string(PE_FIXTURE_DIR) + "/" + c.fixture;
        EXPECT_EQ(Telvora::ReadFileVersion(path, version), c.read) << c.fixture;
        // For a row that is not read the table's version is not used; the text has to stay
        // "before".
        EXPECT_EQ(version, c.read ? c.version : "before") << c.fixture;
    }
#endif
}

} // namespace
