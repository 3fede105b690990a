#pragma once
// The running operating system's version as (major, minor, service pack).
#include <cstdint>
#include <functional>
#include <string>

namespace Telvora {

struct OsVersion
{
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t servicePack = 0;
};

// Whether `running` is at least (major, minor, servicePack), compared in that order.
bool OsVersionAtLeast(const OsVersion& running, uint16_t major, uint16_t minor, uint16_t servicePack);

// The platform's own test: VerifyVersionInfoW on Windows; on POSIX the kernel
// release from uname, with service pack 0.
bool IsRunningOsAtLeast(uint16_t major, uint16_t minor, uint16_t servicePack);

// The triple the POSIX test uses (a Windows build reports what it can find).
OsVersion RunningOsVersion();

// "major.minor", with " service pack N" when there is one: "10.0", "6.1 service pack 1".
std::string FormatOsVersion(const OsVersion& version);

// Parses a kernel release such as "6.1.0-18-amd64" into (6, 1, 0).
OsVersion ParseKernelRelease(const char* release);

} // namespace Telvora
