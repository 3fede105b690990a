/*
 * Measures wall-clock time from construction to destruction and logs it when the object goes.
 * Elapsed may also be called in between; each call moves stop.
 */
#include "common/Timing.h"

#include "common/Log.h"
#include "common/WallClock.h"

namespace Telvora {

CTiming::CTiming(const std::string& timedName, bool milliseconds)
    : name(timedName), inMilliseconds(milliseconds), start(WallClock100ns())
{
}

CTiming::~CTiming()
{
    const int64_t elapsed = CTiming::Elapsed();
    CSingleton<CLog>::Instance()->Log("timing", 2, name, " : ", static_cast<int32_t>(elapsed), " ", CTiming::Unit());
}

int64_t CTiming::Elapsed()
{
    stop = WallClock100ns();
    // From 100-ns units, fraction dropped: 25000 gives 2 ms or 2500 micros.
    return (stop - start) / (inMilliseconds ? 10000 : 10);
}

std::string CTiming::Unit()
{
    return inMilliseconds ? "ms" : "micros";
}

} // namespace Telvora
