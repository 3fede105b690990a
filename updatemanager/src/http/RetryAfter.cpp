#include "http/RetryAfter.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Timestamp.h>

#include <array>
#include <cstdint>
#include <regex>

namespace Telvora {
namespace UpdateManager {
namespace {

using Clock = std::chrono::system_clock;

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int MonthOf(const std::string& name)
{
    static const std::array<const char*, 12> names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (size_t i = 0; i < names.size(); ++i)
        if (name == names[i])
            return static_cast<int>(i) + 1;
    return 0;
}

// Seconds since 1970 of the given UTC time. Kept in seconds: a date far ahead
// (year 9999) does not fit the clock's finer duration.
std::optional<int64_t> TimeOf(int year, int month, int day, int hour, int minute, int second)
{
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || day < 1 || day > lengths[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0) || hour > 23 ||
        minute > 59 || second > 60)
        return std::nullopt;
    return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
           minute * 60 + second;
}

// The three forms HTTP allows, each exactly, always in GMT: IMF-fixdate
// ("Sun, 06 Nov 1994 08:49:37 GMT"), the obsolete RFC 850 form ("Sunday,
// 06-Nov-94 08:49:37 GMT") and C's asctime form ("Sun Nov  6 08:49:37 1994").
std::optional<int64_t> HttpDate(const std::string& value)
{
    static const std::regex fixdate(R"(^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), (\d{2}) ([A-Z][a-z]{2}) (\d{4}) (\d{2}):(\d{2}):(\d{2}) GMT$)");
    static const std::regex rfc850(
        R"(^(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday), (\d{2})-([A-Z][a-z]{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2}) GMT$)");
    static const std::regex asctime(R"(^(Mon|Tue|Wed|Thu|Fri|Sat|Sun) ([A-Z][a-z]{2}) ([ \d]\d) (\d{2}):(\d{2}):(\d{2}) (\d{4})$)");
    std::smatch m;
    const auto number = [&](size_t i) { return std::stoi(m[i].str()); };
    if (std::regex_match(value, m, fixdate))
        return TimeOf(number(4), MonthOf(m[3]), number(2), number(5), number(6), number(7));
    if (std::regex_match(value, m, rfc850)) {
        // A two-digit year is of this century unless that is far ahead.
        const int yy = number(4);
        return TimeOf(yy < 70 ? 2000 + yy : 1900 + yy, MonthOf(m[3]), number(2), number(5), number(6), number(7));
    }
    if (std::regex_match(value, m, asctime)) {
        const std::string day = m[3].str();
        return TimeOf(number(7), MonthOf(m[2]), std::stoi(day[0] == ' ' ? day.substr(1) : day), number(4),
                      number(5), number(6));
    }
    return std::nullopt;
}

} // namespace

std::optional<Clock::time_point> ParseRetryAfter(const std::string& value, Clock::time_point now)
{
    const Clock::time_point latest = now + kLongestRetryAfter;
    if (value.empty())
        return std::nullopt;
    if (value.find_first_not_of("0123456789") == std::string::npos) {
        // Any number of digits: a count beyond the longest pause is cut to it.
        const std::string digits = value.substr(value.find_first_not_of('0') == std::string::npos
                                                    ? value.size() - 1
                                                    : value.find_first_not_of('0'));
        if (digits.size() > 6)
            return latest;
        const auto seconds = std::chrono::seconds(std::stol(digits));
        return seconds >= kLongestRetryAfter ? latest : now + seconds;
    }
    const std::optional<int64_t> date = HttpDate(value);
    if (!date)
        return std::nullopt;
    // Compared in seconds, then converted only once it is within the pause.
    const int64_t nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    if (*date <= nowSeconds)
        return now;
    if (*date - nowSeconds >= std::chrono::seconds(kLongestRetryAfter).count())
        return latest;
    return now + std::chrono::seconds(*date - nowSeconds);
}

std::string RetryTimeText(Clock::time_point time)
{
    const auto micro = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    return Poco::DateTimeFormatter::format(Poco::Timestamp(micro), "%Y-%m-%dT%H:%M:%SZ");
}

} // namespace UpdateManager
} // namespace Telvora
