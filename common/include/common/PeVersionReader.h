#pragma once
// A portable reader of the fixed file information in a PE file's version
// resource (PE32 and PE32+). Every read is bounds-checked: a truncated or
// hostile file yields "no version", never an out-of-range access.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Telvora {

// Random access to the bytes of a file or a memory block.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Copies `size` bytes at `offset`; false if they are not all there.
    virtual bool Read(uint64_t offset, void* out, size_t size) const = 0;
};

class MemoryByteSource : public ByteSource
{
public:
    MemoryByteSource(const uint8_t* data, size_t size) : data(data), size(size) {}
    uint64_t Size() const override { return size; }
    bool Read(uint64_t offset, void* out, size_t count) const override;

private:
    const uint8_t* data;
    size_t size;
};

// The file version double words of VS_FIXEDFILEINFO.
struct FixedFileVersion
{
    uint32_t fileVersionMS = 0;
    uint32_t fileVersionLS = 0;
};

// Finds RT_VERSION in the resource directory, checks the VS_VERSIONINFO block
// and the VS_FIXEDFILEINFO signature, and returns the file version.
bool ReadPeFileVersion(const ByteSource& source, FixedFileVersion& out);

// "a.b.c.d": the first two numbers keep only the low 8 bits of their 16-bit
// fields, the last two all 16 bits.
std::string FormatFileVersion(const FixedFileVersion& version);

} // namespace Telvora
