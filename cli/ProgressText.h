#pragma once
// Texts of the download progress display: sizes, durations, a rate measured
// over the last seconds, and the whole progress line.
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace Telvora {
namespace Cli {

// "512 B", "1.5 KiB", "20.0 MiB", "1.00 GiB".
std::string FormatBytes(double bytes);
// "0:07", "12:34", "1:02:03"; "--:--" when unknown (negative or not finite).
std::string FormatDuration(double seconds);

// Bytes per second over a sliding window of recent samples.
class TransferRate
{
public:
    using Clock = std::chrono::steady_clock;

    explicit TransferRate(std::chrono::milliseconds window = std::chrono::seconds(3)) : window(window) {}
    void Add(Clock::time_point when, int64_t bytesSoFar);
    // 0 until two samples span some time.
    double BytesPerSecond() const;

private:
    std::chrono::milliseconds window;
    std::deque<std::pair<Clock::time_point, int64_t>> samples;
};

// "SKU  [#######.............]  35.2%  360.4 MiB / 1.00 GiB  98.1 MiB/s  0:07 left"
// for a terminal of at least 80 columns.
std::string ProgressBarLine(const std::string& label, double fraction, double bytes, double total,
                            double bytesPerSecond);

} // namespace Cli
} // namespace Telvora
