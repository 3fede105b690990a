#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ProductDescription.h"

namespace Telvora {
namespace UpdateManager {

// Splits a version text at "."; a run of dots is one separator, and a dot at
// the start or end yields an empty first or last part.
std::vector<std::string> SplitVersion(const std::string& text);

// A version text as a 64-bit number of four 16-bit groups; 0 when the text
// holds no usable version.
uint64_t VersionNumber(const std::string& text);

// The running system's "at least (major, minor, service pack)" test.
using OsVersionTest = std::function<bool(uint16_t major, uint16_t minor, uint16_t servicePack)>;

// Whether the running system lies within the description's platform range.
bool IsPlatformSupported(const ProductDescription& description);
bool IsPlatformSupported(const ProductDescription& description, const OsVersionTest& isAtLeast);

} // namespace UpdateManager
} // namespace Telvora
