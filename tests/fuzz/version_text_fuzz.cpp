// libFuzzer target: version texts and the platform range texts, split at the
// first newline into a version and a minimum/maximum pair.
#include "VersionNumber.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Telvora::UpdateManager;
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)SplitVersion(text);
    (void)VersionNumber(text);
    ProductDescription description;
    const std::size_t cut = text.find('\n');
    description.platformMinVersion = text.substr(0, cut);
    description.platformMaxVersion = cut == std::string::npos ? "" : text.substr(cut + 1);
    (void)IsPlatformSupported(description, [](uint16_t major, uint16_t, uint16_t) { return major <= 6; });
    return 0;
}
