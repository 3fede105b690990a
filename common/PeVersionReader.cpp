/*
 * Finds the fixed file version in a PE image by parsing its bytes, without any Windows call.
 * PeImage::Load checks the headers and collects the section table, which later reads need to turn
 * addresses into file offsets. VersionResource then walks the resource tree and copies the version
 * block, and ParseVersionInfo takes the two version fields from it. A read that fails at any of
 * these steps ends the search with false.
 */
#include "common/PeVersionReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Telvora {
namespace {

const uint32_t kRtVersion = 16;
const uint32_t kVsVersionInfoId = 1;
const uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
// VS_FIXEDFILEINFO consists of thirteen 32-bit fields.
const size_t kFixedFileInfoSize = 52;
// Version resources are a few kilobytes; anything beyond this is not one.
const uint32_t kMaxVersionResource = 1u << 20;

// Putting the bytes together one by one makes the result independent of the host's byte order and
// of alignment: 0x0B, 0x01 gives 0x010B.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// The part of a section header that is needed to map an address in memory to a place in the file.
struct Section
{
    uint32_t virtualAddress;
    uint32_t virtualSize;
    uint32_t rawSize;
    uint32_t rawOffset;
};

// Holds only a reference to the source, which must outlive it. Load has to succeed before the
// other methods are used, as they depend on the resource range and the sections it stores.
class PeImage
{
public:
    explicit PeImage(const ByteSource& source) : source(source) {}

    bool Load()
    {
        uint8_t dos[64];
        if (!source.Read(0, dos, sizeof(dos)) || dos[0] != 'M' || dos[1] != 'Z')
            return false;
        // The DOS header keeps the file offset of the PE signature at 0x3C.
        const uint64_t peOffset = U32(dos + 0x3C);
        uint8_t header[24];
        // These 24 bytes are the 4-byte signature and the 20-byte file header, so the section
        // count is at 6 and the optional header's size at 20.
        if (!source.Read(peOffset, header, sizeof(header)) || std::memcmp(header, "PE\0\0", 4) != 0)
            return false;
        const uint16_t sectionCount = U16(header + 6);
        const uint16_t optionalSize = U16(header + 20);
        std::vector<uint8_t> optional(optionalSize);
        if (optionalSize < 2 || !source.Read(peOffset + 24, optional.data(), optional.size()))
            return false;
        size_t directoryCountOffset = 0;
        switch (U16(optional.data())) {
        case 0x10B: directoryCountOffset = 92; break;  // PE32
        case 0x20B: directoryCountOffset = 108; break; // PE32+
        default: return false;
        }
        // The directory entries follow their 4-byte count, 8 bytes each, and the resource
        // directory is the third: offset 112 for PE32 and 128 for PE32+.
        const size_t resourceEntry = directoryCountOffset + 4 + 2 * 8;
        if (optional.size() < resourceEntry + 8 || U32(optional.data() + directoryCountOffset) < 3)
            return false;
        resourceRva = U32(optional.data() + resourceEntry);
        resourceSize = U32(optional.data() + resourceEntry + 4);
        if (resourceRva == 0 || resourceSize == 0)
            return false;

        // The section table starts where the optional header ends by its declared size, not by the
        // size usual for its format.
        const uint64_t sectionTable = peOffset + 24 + optionalSize;
        for (uint16_t i = 0; i < sectionCount; ++i) {
            uint8_t entry[40];
            if (!source.Read(sectionTable + 40ull * i, entry, sizeof(entry)))
                return false;
            // The header has the virtual size at 8 and the address at 12, while Section starts
            // with the address, hence the changed order.
            sections.push_back({U32(entry + 12), U32(entry + 8), U32(entry + 16), U32(entry + 20)});
        }
        return true;
    }

    // Reads `size` bytes at a relative virtual address, from the section's
    // raw data only.
    bool ReadRva(uint32_t rva, void* out, size_t size) const
    {
        for (const Section& section : sections) {
            // Either size can be the larger one: the raw size is rounded up to the file alignment,
            // and the virtual size may include zero-filled memory.
            const uint64_t extent = std::max(section.virtualSize, section.rawSize);
            if (rva < section.virtualAddress || rva - section.virtualAddress >= extent)
                continue;
            const uint64_t inSection = rva - section.virtualAddress;
            // Bytes beyond the raw data exist only in memory, so the file has nothing to read for
            // them.
            if (inSection + size > section.rawSize)
                return false;
            return source.Read(static_cast<uint64_t>(section.rawOffset) + inSection, out, size);
        }
        return false;
    }

    // In the resource directory at `directoryOffset` within the resource data:
    // the target of the entry with the numeric id `id`, or, when there is none
    // and `anyIfMissing` is set, of the directory's first entry. A target with
    // the high bit set is a sub-directory, else a data entry.
    bool FindEntry(uint32_t directoryOffset, uint32_t id, bool anyIfMissing, uint32_t& target) const
    {
        uint8_t header[16];
        if (!ReadResource(directoryOffset, header, sizeof(header)))
            return false;
        // The header counts entries with names and entries with ids separately. Both are walked,
        // so the first entry used as a fallback may be a named one.
        const uint32_t count = static_cast<uint32_t>(U16(header + 12)) + U16(header + 14);
        bool haveFirst = false;
        uint32_t first = 0;
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t entry[8];
            if (!ReadResource(directoryOffset + 16 + 8 * i, entry, sizeof(entry)))
                return false;
            const uint32_t name = U32(entry);
            const uint32_t data = U32(entry + 4);
            if (!haveFirst) {
                haveFirst = true;
                first = data;
            }
            // With the high bit set, the field is the offset of a name string and must not be
            // compared with an id.
            if ((name & 0x80000000u) == 0 && name == id) {
                target = data;
                return true;
            }
        }
        if (anyIfMissing && haveFirst) {
            target = first;
            return true;
        }
        return false;
    }

    bool ReadResource(uint64_t offset, void* out, size_t size) const
    {
        // Without the second test the sum could exceed 32 bits, and the cast below would turn it
        // into a different address.
        if (offset + size > resourceSize || resourceRva + offset > 0xFFFFFFFFull)
            return false;
        return ReadRva(static_cast<uint32_t>(resourceRva + offset), out, size);
    }

    // type RT_VERSION -> name (VS_VERSION_INFO, else the first) -> first language -> data entry.
    bool VersionResource(std::vector<uint8_t>& block) const
    {
        // The high bit must be set on the first two levels, which lead to directories, and clear
        // on the third, which leads to a data entry. Masking it off leaves the offset within the
        // resource data.
        uint32_t typeDir = 0;
        if (!FindEntry(0, kRtVersion, false, typeDir) || (typeDir & 0x80000000u) == 0)
            return false;
        uint32_t nameDir = 0;
        if (!FindEntry(typeDir & 0x7FFFFFFFu, kVsVersionInfoId, true, nameDir) || (nameDir & 0x80000000u) == 0)
            return false;
        uint32_t dataEntry = 0;
        // No numeric id is 0xFFFFFFFF: this takes the first language.
        if (!FindEntry(nameDir & 0x7FFFFFFFu, 0xFFFFFFFFu, true, dataEntry) || (dataEntry & 0x80000000u) != 0)
            return false;
        uint8_t entry[16];
        if (!ReadResource(dataEntry, entry, sizeof(entry)))
            return false;
        // Unlike the directory offsets, this is an address relative to the image, so the data is
        // read with ReadRva and not with ReadResource.
        const uint32_t dataRva = U32(entry);
        const uint32_t dataSize = U32(entry + 4);
        // Checked before the resize, so that a damaged size field cannot demand gigabytes of
        // memory.
        if (dataSize == 0 || dataSize > kMaxVersionResource)
            return false;
        block.resize(dataSize);
        return ReadRva(dataRva, block.data(), block.size());
    }

private:
    const ByteSource& source;
    uint32_t resourceRva = 0;
    uint32_t resourceSize = 0;
    std::vector<Section> sections;
};

// VS_VERSIONINFO: wLength, wValueLength, wType, L"VS_VERSION_INFO", padding to
// 32 bits, then VS_FIXEDFILEINFO.
bool ParseVersionInfo(const std::vector<uint8_t>& block, FixedFileVersion& out)
{
    static const char key[] = "VS_VERSION_INFO";
    const size_t keyBytes = sizeof(key) * 2; // UTF-16 with its terminating zero
    // The key takes 16 characters of two bytes, so the value would start at 6 + 32 = 38; rounded
    // up to a multiple of four that is 40. A usable block therefore has at least 92 bytes.
    const size_t valueOffset = (6 + keyBytes + 3) & ~size_t(3);
    if (block.size() < valueOffset + kFixedFileInfoSize)
        return false;
    const size_t length = U16(block.data());
    const size_t valueLength = U16(block.data() + 2);
    // The length stated in the block may be smaller than the block itself, but not larger.
    if (length < valueOffset + kFixedFileInfoSize || length > block.size() || valueLength < kFixedFileInfoSize)
        return false;
    // The terminating zero is compared too, so a longer key with the same beginning is refused.
    for (size_t i = 0; i < sizeof(key); ++i) {
        if (U16(block.data() + 6 + 2 * i) != static_cast<uint8_t>(key[i]))
            return false;
    }
    const uint8_t* fixed = block.data() + valueOffset;
    if (U32(fixed) != kFixedFileInfoSignature)
        return false;
    // The signature and the structure version fill the first eight bytes; the two halves of the
    // file version follow.
    out.fileVersionMS = U32(fixed + 8);
    out.fileVersionLS = U32(fixed + 12);
    return true;
}

} // namespace

bool MemoryByteSource::Read(uint64_t offset, void* out, size_t count) const
{
    // The difference is taken only once offset is known not to exceed size, so it cannot wrap
    // around.
    if (offset > size || count > size - offset)
        return false;
    // memcpy must not be given a null pointer even for zero bytes, and an empty source may have
    // one.
    if (count != 0)
        std::memcpy(out, data + offset, count);
    return true;
}

bool ReadPeFileVersion(const ByteSource& source, FixedFileVersion& out)
{
    PeImage image(source);
    std::vector<uint8_t> block;
    if (!image.Load() || !image.VersionResource(block))
        return false;
    return ParseVersionInfo(block, out);
}

std::string FormatFileVersion(const FixedFileVersion& version)
{
    // Four ints of at most 11 characters, three dots and the terminating zero need 48 bytes, so
    // the text is never cut.
    char text[64];
    std::snprintf(text, sizeof(text), "%d.%d.%d.%d", static_cast<int>((version.fileVersionMS >> 16) & 0xFF),
                  static_cast<int>(version.fileVersionMS & 0xFF), static_cast<int>(version.fileVersionLS >> 16),
                  static_cast<int>(version.fileVersionLS & 0xFFFF));
    return text;
}

} // namespace Telvora
