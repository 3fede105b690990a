// libFuzzer target: the registry file reader over arbitrary bytes, looking up
// a fixed value and the default value of a fixed key.
#include "common/RegFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Telvora\\Studio";
    (void)Telvora::LookUpRegValue(bytes, key, "InstallDir");
    (void)Telvora::LookUpRegValue(bytes, key, "");
    return 0;
}
