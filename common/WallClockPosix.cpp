#include "common/WallClock.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace Telvora {

int64_t WallClock100ns()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 10000000 + now.tv_nsec / 100;
}

uint64_t CurrentThreadId()
{
    // The kernel's thread id: what tools such as top and gdb show.
    return static_cast<uint64_t>(syscall(SYS_gettid));
}

} // namespace Telvora
