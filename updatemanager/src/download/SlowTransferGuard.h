#pragma once
// Cuts off a download that crawls: a server (or whoever answers in its place)
// that sends a byte now and then could otherwise hold an installer download
// open for ever. Like curl's --speed-limit/--speed-time: when fewer than
// `bytesPerSecond` × `stretch` bytes arrive during a whole `stretch`, the
// transfer is too slow.
#include <chrono>
#include <cstdint>
#include <string>

#include "SlowDownloadLimit.h"

namespace Telvora {
namespace UpdateManager {

class SlowTransferGuard
{
public:
    using Clock = std::chrono::steady_clock;

    // The stretch being watched starts at `start` with nothing received.
    SlowTransferGuard(const SlowDownloadLimit& limit, Clock::time_point start);

    // `received`: bytes of the body so far. True once a whole stretch has passed
    // without the bytes the limit asks for; always false when the guard is off.
    bool TooSlow(int64_t received, Clock::time_point now);

private:
    SlowDownloadLimit limit;
    // Bytes due in one stretch at the lowest rate.
    int64_t quota = 0;
    Clock::time_point stretchStart;
    int64_t receivedAtStart = 0;
};

} // namespace UpdateManager
} // namespace Telvora
