// libFuzzer target: the PE version reader over arbitrary bytes.
#include "common/PeVersionReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Telvora::MemoryByteSource source(data, size);
    Telvora::FixedFileVersion version;
    if (Telvora::ReadPeFileVersion(source, version))
        (void)Telvora::FormatFileVersion(version);
    return 0;
}
