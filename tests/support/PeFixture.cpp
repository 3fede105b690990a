/*
 * Assembles a 0x400-byte PE image in a zero-filled string: headers in the first 0x200 bytes, the
 * resource section in the rest. Fields are written at computed offsets through the little-endian
 * helpers, and whatever is not written stays zero. Section addresses and file offsets differ, so
 * an RVA maps to the file as RVA - 0x1000 + 0x200.
 */
#include "support/PeFixture.h"

#include <cstring>

namespace TestSupport {
namespace {

// Low byte first: 0x14C becomes 4C 01. Overwrites bytes that must already exist, and drops bits
// above the sixteenth.
void Put16(std::string& out, size_t at, uint32_t value)
{
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, size_t at, uint32_t value)
{
    Put16(out, at, value & 0xFFFF);
    Put16(out, at + 2, value >> 16);
}

} // namespace

std::string BuildPeFile(const PeFixtureOptions& options)
{
    const size_t peOffset = 0x40;
    const uint32_t optionalSize = options.pe32plus ? 240 : 224;
    // 24 is the 4-byte signature plus the 20-byte file header, so the table starts at 0x138 for
    // PE32 and 0x148 for PE32+.
    const size_t sectionTable = peOffset + 24 + optionalSize;
    const uint32_t rawOffset = 0x200;
    const uint32_t sectionRva = 0x1000;
    const uint32_t resourceSize = 0x200;
    std::string file(rawOffset + resourceSize, '\0');

    file[0] = 'M';
    file[1] = 'Z';
    Put32(file, 0x3C, peOffset);
    std::memcpy(&file[peOffset], "PE\0\0", 4);
    Put16(file, peOffset + 4, options.pe32plus ? 0x8664 : 0x14C); // machine
    Put16(file, peOffset + 6, 1);                                   // one section
    Put16(file, peOffset + 20, optionalSize);
    const size_t optional = peOffset + 24;
    Put16(file, optional, options.pe32plus ? 0x20B : 0x10B);
    const size_t directoryCount = optional + (options.pe32plus ? 108 : 92);
    Put32(file, directoryCount, 16);
    // Directory entries take 8 bytes each, and the resource directory has index 2.
    Put32(file, directoryCount + 4 + 2 * 8, sectionRva);   // resource directory
    Put32(file, directoryCount + 4 + 2 * 8 + 4, resourceSize);

    std::memcpy(&file[sectionTable], ".rsrc\0\0\0", 8);
    Put32(file, sectionTable + 8, resourceSize);  // virtual size
    Put32(file, sectionTable + 12, sectionRva);
    Put32(file, sectionTable + 16, resourceSize); // raw size
    Put32(file, sectionTable + 20, rawOffset);

    // type directory -> name directory -> language directory -> data entry
    const size_t r = rawOffset;
    Put16(file, r + 14, 1);
    Put32(file, r + 16, options.resourceType);
    // The high bit marks a subdirectory; the rest is its offset from the section start. Each
    // directory is a 16-byte header plus one 8-byte entry, hence 0x18, 0x30 and 0x48.
    Put32(file, r + 20, 0x80000000u | 0x18);
    Put16(file, r + 0x18 + 14, 1);
    Put32(file, r + 0x18 + 16, 1); // VS_VERSION_INFO
    Put32(file, r + 0x18 + 20, 0x80000000u | 0x30);
    Put16(file, r + 0x30 + 14, 1);
    Put32(file, r + 0x30 + 16, 0x409);
    Put32(file, r + 0x30 + 20, 0x48);
    const uint32_t versionOffset = 0x58;
    const uint32_t versionSize = 40 + 52;
    // Unlike the directory offsets, the data entry holds an RVA: 0x1058, which is file offset
    // 0x258.
    Put32(file, r + 0x48, sectionRva + versionOffset);
    Put32(file, r + 0x48 + 4, versionSize);

    const size_t v = r + versionOffset;
    Put16(file, v, versionSize);
    Put16(file, v + 2, 52);
    const char key[] = "VS_VERSION_INFO";
    // sizeof includes the terminating zero, so 16 UTF-16 units fill bytes 6 to 37; the fixed block
    // then starts at 40, the next multiple of four.
    for (size_t i = 0; i < sizeof(key); ++i)
        Put16(file, v + 6 + 2 * i, static_cast<unsigned char>(key[i]));
    const size_t fixed = v + 40;
    Put32(file, fixed, options.signature);
    Put32(file, fixed + 4, 0x00010000);
    // Each half holds two 16-bit parts: 0x00010002 and 0x00030004 read as 1.2.3.4.
    Put32(file, fixed + 8, options.fileVersionMS);
    Put32(file, fixed + 12, options.fileVersionLS);
    Put32(file, fixed + 16, 0x00090009); // product version: never used
    Put32(file, fixed + 20, 0x00090009);
    return file;
}

} // namespace TestSupport
