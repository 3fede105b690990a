/*
 * Builds the one-line progress display from plain numbers. ProgressBarLine joins the label, bar,
 * percentage, sizes, rate and time left, using FormatBytes and FormatDuration for the parts.
 * TransferRate derives a rate from timed byte counts, which have to be added in time order.
 */
#include "ProgressText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Telvora {
namespace Cli {

std::string FormatBytes(double bytes)
{
    const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    // Stops at TiB, so larger counts just grow in that unit. 20971520 is divided twice and gives
    // "20.0 MiB".
    while (bytes >= 1024.0 && unit < 4) {
        bytes /= 1024.0;
        ++unit;
    }
    char text[32];
    if (unit == 0)
        std::snprintf(text, sizeof text, "%.0f B", bytes);
    else
        std::snprintf(text, sizeof text, bytes < 10.0 ? "%.2f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

std::string FormatDuration(double seconds)
{
    // The upper limit is 99999:59:59; anything longer counts as unknown.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 359999999.0)
        return "--:--";
    const long long total = static_cast<long long>(std::llround(seconds));
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}

void TransferRate::Add(Clock::time_point when, int64_t bytesSoFar)
{
    // A restarted count (a forced download after a resume) starts a new measure.
    if (!samples.empty() && bytesSoFar < samples.back().second)
        samples.clear();
    samples.emplace_back(when, bytesSoFar);
    // Drops the oldest sample only while the next one is already a full window old, so the rest
    // still spans the window: with 3 s and samples at 0, 1, 2, 3 and 4 s, the one at 0 goes. Two
    // samples stay even after a long pause.
    while (samples.size() > 2 && when - samples[1].first >= window)
        samples.pop_front();
}

double TransferRate::BytesPerSecond() const
{
    if (samples.size() < 2)
        return 0.0;
    const double seconds = std::chrono::duration<double>(samples.back().first - samples.front().first).count();
    if (seconds <= 0.0)
        return 0.0;
    return static_cast<double>(samples.back().second - samples.front().second) / seconds;
}

std::string ProgressBarLine(const std::string& label, double fraction, double bytes, double total,
                            double bytesPerSecond)
{
    // A fraction above 1 would make width - filled negative, and the cast to size_t would turn
    // that into a huge length.
    fraction = std::clamp(fraction, 0.0, 1.0);
    const int width = 20;
    const int filled = static_cast<int>(fraction * width);
    std::string bar = "[" + std::string(static_cast<size_t>(filled), '#') +
                      std::string(static_cast<size_t>(width - filled), '.') + "]";
    char percent[16];
    std::snprintf(percent, sizeof percent, "%5.1f%%", fraction * 100.0);
    // The negative value makes FormatDuration print "--:--" while there is no rate.
    const double left = bytesPerSecond > 0.0 ? (total - bytes) / bytesPerSecond : -1.0;
    return label + "  " + bar + " " + percent + "  " + FormatBytes(bytes) + " / " + FormatBytes(total) + "  " +
           FormatBytes(bytesPerSecond) + "/s  " + FormatDuration(left) + " left";
}

} // namespace Cli
} // namespace Telvora
