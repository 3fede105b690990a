#pragma once
// How slow an installer download may be before it is given up.
#include <chrono>
#include <cstdint>
#include <string>

namespace Telvora {
namespace UpdateManager {

struct SlowDownloadLimit
{
    // The lowest average rate accepted; 0 turns the guard off.
    int64_t bytesPerSecond = 512;
    // How long the rate may stay below that before the download is given up.
    std::chrono::milliseconds stretch{std::chrono::seconds(60)};

    bool Enabled() const { return bytesPerSecond > 0 && stretch.count() > 0; }
    // "512 bytes per second for 60 s", for log records.
    std::string Describe() const;
};

} // namespace UpdateManager
} // namespace Telvora
