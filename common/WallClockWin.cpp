/*
 * Gives the system time in 100-ns units since 1970, and the calling thread's id.
 */
#include "common/WallClock.h"

#include <windows.h>

namespace Telvora {

int64_t WallClock100ns()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // The halves are joined unsigned, so the shift cannot overflow.
    const int64_t since1601 =
        static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    // 100-ns units between 1601-01-01 and 1970-01-01.
    return since1601 - 116444736000000000LL;
}

uint64_t CurrentThreadId()
{
    return GetCurrentThreadId();
}

} // namespace Telvora
