#pragma once
// Release bounds (major, minor, service pack) checked against two systems:
// Windows 7 SP1 (6.1.1) and Windows 10 (10.0.0). The Windows build asks
// VerifyVersionInfoW under Wine set to each version; the POSIX build asks the
// portable comparison with the same triples. Both must agree.
#include <cstdint>

namespace TestCases {

struct OsVersionCase
{
    uint16_t major;
    uint16_t minor;
    uint16_t servicePack;
    bool onWindows7Sp1;
    bool onWindows10;
};

inline const OsVersionCase kOsVersionCases[] = {
    {5, 1, 3, true, true},
    {6, 0, 0, true, true},
    {6, 1, 0, true, true},
    {6, 1, 1, true, true},
    {6, 1, 2, false, true},
    {6, 2, 0, false, true},
    {6, 3, 0, false, true},
    {10, 0, 0, false, true},
    {10, 0, 1, false, false},
    {10, 1, 0, false, false},
    {11, 0, 0, false, false},
};

} // namespace TestCases
