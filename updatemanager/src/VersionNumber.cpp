#include "VersionNumber.h"

#include "common/OsVersion.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <cctype>
#include <optional>

namespace Telvora {
namespace UpdateManager {
namespace {

// Optional sign, then one or more digits and nothing else; at most 65535.
// A leading "-" negates modulo 65536.
std::optional<uint16_t> ParseVersionPart(const std::string& part)
{
    size_t pos = 0;
    bool negative = false;
    if (pos < part.size() && (part[pos] == '+' || part[pos] == '-')) {
        negative = part[pos] == '-';
        ++pos;
    }
    if (pos == part.size())
        return std::nullopt;
    uint32_t value = 0;
    for (; pos < part.size(); ++pos) {
        if (!std::isdigit(static_cast<unsigned char>(part[pos])))
            return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(part[pos] - '0');
        if (value > 0xFFFF)
            return std::nullopt;
    }
    if (negative)
        value = (0x10000 - value) & 0xFFFF;
    return static_cast<uint16_t>(value);
}

// One platform version part, converted as the C library's strtoul does
// (leading blanks and a sign allowed, stops at the first non-digit). Empty
// optional: no digit at all, or a value beyond 32 bits.
std::optional<uint32_t> ParsePlatformPart(const std::string& part)
{
    size_t pos = 0;
    while (pos < part.size() && std::isspace(static_cast<unsigned char>(part[pos])))
        ++pos;
    bool negative = false;
    if (pos < part.size() && (part[pos] == '+' || part[pos] == '-')) {
        negative = part[pos] == '-';
        ++pos;
    }
    if (pos == part.size() || !std::isdigit(static_cast<unsigned char>(part[pos])))
        return std::nullopt;
    uint64_t value = 0;
    for (; pos < part.size() && std::isdigit(static_cast<unsigned char>(part[pos])); ++pos) {
        value = value * 10 + static_cast<uint64_t>(part[pos] - '0');
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    uint32_t result = static_cast<uint32_t>(value);
    if (negative)
        result = 0u - result;
    return result;
}

struct Triple
{
    uint16_t major;
    uint16_t minor;
    uint16_t servicePack;
};

// Converts the first three parts of a platform version. `isMaximum` applies the
// rules of the upper bound: missing parts are 65535 and the third part is +1.
std::optional<Triple> ParsePlatformVersion(const std::string& text, bool isMaximum)
{
    const std::vector<std::string> parts = SplitVersion(text);
    const uint32_t missing = isMaximum ? 0xFFFF : 0;
    uint32_t values[3] = {missing, missing, missing};
    for (size_t i = 0; i < 3 && i < parts.size(); ++i) {
        std::optional<uint32_t> value = ParsePlatformPart(parts[i]);
        if (!value)
            return std::nullopt;
        values[i] = *value;
    }
    if (isMaximum && parts.size() >= 3)
        values[2] = values[2] + 1;
    return Triple{static_cast<uint16_t>(values[0]), static_cast<uint16_t>(values[1]),
                  static_cast<uint16_t>(values[2])};
}

} // namespace

std::vector<std::string> SplitVersion(const std::string& text)
{
    std::vector<std::string> parts;
    boost::algorithm::split(parts, text, boost::algorithm::is_any_of("."), boost::algorithm::token_compress_on);
    return parts;
}

uint64_t VersionNumber(const std::string& text)
{
    const std::vector<std::string> parts = SplitVersion(text);
    if (parts.size() < 2)
        return 0;
    uint64_t result = 0;
    for (size_t i = 0; i < 4; ++i) {
        uint16_t value = 0;
        if (i < parts.size()) {
            std::optional<uint16_t> parsed = ParseVersionPart(parts[i]);
            if (!parsed)
                return 0;
            value = *parsed;
        }
        result = (result << 16) | value;
    }
    return result;
}

bool IsPlatformSupported(const ProductDescription& description)
{
    return IsPlatformSupported(description, &IsRunningOsAtLeast);
}

bool IsPlatformSupported(const ProductDescription& description, const OsVersionTest& isAtLeast)
{
    bool supported = true;
    if (!description.platformMinVersion.empty()) {
        // A part without any digit, or beyond 32 bits, means "not supported".
        std::optional<Triple> minimum = ParsePlatformVersion(description.platformMinVersion, false);
        if (!minimum)
            return false;
        supported = isAtLeast(minimum->major, minimum->minor, minimum->servicePack);
    }
    if (!description.platformMaxVersion.empty()) {
        std::optional<Triple> maximum = ParsePlatformVersion(description.platformMaxVersion, true);
        if (!maximum)
            return false;
        if (supported)
            supported = !isAtLeast(maximum->major, maximum->minor, maximum->servicePack);
    }
    return supported;
}

} // namespace UpdateManager
} // namespace Telvora
