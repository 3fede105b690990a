#include "common/OsVersion.h"

#include <windows.h>

namespace Telvora {

bool IsRunningOsAtLeast(uint16_t major, uint16_t minor, uint16_t servicePack)
{
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    info.wServicePackMajor = servicePack;
    DWORDLONG mask = 0;
    mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
}

OsVersion RunningOsVersion()
{
    // Only informative on Windows: the decision is made by IsRunningOsAtLeast,
    // and this asks the same question, so both see the version the manifest
    // lets the program see (6.2 without one on any later Windows).
    OsVersion version;
    for (uint16_t major = 5; major < 11 && IsRunningOsAtLeast(major, 0, 0); ++major)
        version.major = major;
    const auto major = static_cast<uint16_t>(version.major);
    for (uint16_t minor = 1; minor < 10 && IsRunningOsAtLeast(major, minor, 0); ++minor)
        version.minor = minor;
    const auto minor = static_cast<uint16_t>(version.minor);
    for (uint16_t servicePack = 1; servicePack < 10 && IsRunningOsAtLeast(major, minor, servicePack); ++servicePack)
        version.servicePack = servicePack;
    return version;
}

} // namespace Telvora
