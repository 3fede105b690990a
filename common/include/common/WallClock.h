#pragma once
// Wall-clock readings and numeric thread ids for the log engine and timing.
#include <cstdint>

namespace Telvora {

// Current wall-clock time in 100-nanosecond units since 1970-01-01 00:00 UTC.
int64_t WallClock100ns();

// The operating system's numeric id of the calling thread (never 0).
uint64_t CurrentThreadId();

} // namespace Telvora
