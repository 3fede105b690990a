#pragma once
// UTC instants written as RFC 3339 timestamps ("2027-01-31T00:00:00Z").
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace Telvora {
namespace UpdateManager {

// Seconds and nanoseconds since 1970-01-01T00:00:00Z. Held as two integers
// rather than a clock's time point so that every four-digit year fits.
struct UtcInstant
{
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
};

bool operator<(const UtcInstant& a, const UtcInstant& b);

// Strictly "YYYY-MM-DDTHH:MM:SSZ" or "YYYY-MM-DDTHH:MM:SS.fZ" with 1 to 9
// fraction digits: upper-case "T" and "Z", a real calendar date, hours 00-23,
// minutes and seconds 00-59. Anything else (offsets, lower case, blanks, leap
// seconds) gives no value.
std::optional<UtcInstant> ParseUtcTimestamp(const std::string& text);

UtcInstant ToUtcInstant(std::chrono::system_clock::time_point time);

} // namespace UpdateManager
} // namespace Telvora
