#include "download/SlowTransferGuard.h"

#include <limits>

namespace Telvora {
namespace UpdateManager {

std::string SlowDownloadLimit::Describe() const
{
    const int64_t ms = stretch.count();
    const std::string duration = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
    return std::to_string(bytesPerSecond) + " bytes per second for " + duration;
}

SlowTransferGuard::SlowTransferGuard(const SlowDownloadLimit& limit, Clock::time_point start)
    : limit(limit), stretchStart(start)
{
    if (!limit.Enabled())
        return;
    // Rate × time in floating point: a huge limit simply asks for more than any
    // server sends, rather than overflowing.
    const double due = static_cast<double>(limit.bytesPerSecond) * static_cast<double>(limit.stretch.count()) / 1000.0;
    const double most = static_cast<double>(std::numeric_limits<int64_t>::max() / 2);
    quota = due >= most ? static_cast<int64_t>(most) : static_cast<int64_t>(due);
    if (quota < 1)
        quota = 1;
}

bool SlowTransferGuard::TooSlow(int64_t received, Clock::time_point now)
{
    if (!limit.Enabled())
        return false;
    // A stretch that brought its quota is done with: the next one starts here.
    if (received - receivedAtStart >= quota) {
        stretchStart = now;
        receivedAtStart = received;
        return false;
    }
    // In milliseconds: the stretch may be far longer than nanoseconds can count.
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - stretchStart) >= limit.stretch;
}

} // namespace UpdateManager
} // namespace Telvora
