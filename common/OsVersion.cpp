/*
 * Compares, formats and parses operating system versions made of major, minor and service pack
 * numbers, without asking the system itself.
 */
#include "common/OsVersion.h"

#include <cctype>
#include <tuple>

namespace Telvora {

bool OsVersionAtLeast(const OsVersion& running, uint16_t major, uint16_t minor, uint16_t servicePack)
{
    // Tuples are compared from left to right, so 6.1 with service pack 1 is below 6.2 without one.
    return std::make_tuple(running.major, running.minor, running.servicePack) >=
           std::make_tuple(uint32_t{major}, uint32_t{minor}, uint32_t{servicePack});
}

std::string FormatOsVersion(const OsVersion& version)
{
    std::string text = std::to_string(version.major) + "." + std::to_string(version.minor);
    if (version.servicePack != 0)
        text += " service pack " + std::to_string(version.servicePack);
    return text;
}

// "5.15.0-generic" gives 5 and 15, and the rest is ignored. Parsing stops at the first part that
// is not a number, so null leaves a default version.
OsVersion ParseKernelRelease(const char* release)
{
    OsVersion version;
    uint32_t* parts[] = {&version.major, &version.minor};
    const char* p = release;
    for (uint32_t* part : parts) {
        if (p == nullptr || !std::isdigit(static_cast<unsigned char>(*p)))
            break;
        uint64_t value = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            value = value * 10 + static_cast<uint64_t>(*p - '0');
            // Capping after each digit keeps the 64-bit value from overflowing, however long the
            // number is.
            if (value > 0xFFFFFFFFu)
                value = 0xFFFFFFFFu;
            ++p;
        }
        *part = static_cast<uint32_t>(value);
        if (*p != '.')
            break;
        ++p;
    }
    return version;
}

} // namespace Telvora
