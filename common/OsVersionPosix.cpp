/*
 * Uses the kernel release from uname as the system version; when uname fails, a default OsVersion
 * takes its place.
 */
#include "common/OsVersion.h"

#include <sys/utsname.h>

namespace Telvora {

OsVersion RunningOsVersion()
{
    utsname name{};
    if (uname(&name) != 0)
        return {};
    return ParseKernelRelease(name.release);
}

bool IsRunningOsAtLeast(uint16_t major, uint16_t minor, uint16_t servicePack)
{
    return OsVersionAtLeast(RunningOsVersion(), major, minor, servicePack);
}

} // namespace Telvora
