/*
 * Turns strict RFC 3339 text and system clock times into the same pair of integers, so that the
 * two can be ordered against each other. The parser checks the shape first, then the digits, then
 * the calendar, and does its arithmetic last, because each stage relies on the one before. In both
 * conversions the nanoseconds count forward from the second, also before 1970, which is what makes
 * the field-by-field comparison right.
 */
#include "trust/UtcTimestamp.h"

namespace Telvora {
namespace UpdateManager {
namespace {

// `count` decimal digits at `pos`; false if any of them is not a digit.
bool Digits(const std::string& text, size_t pos, size_t count, int& value)
{
    // The caller must have checked that the range lies within the text. Nine digits at most keep
    // the value within an int.
    value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    // The month is used as an index unchecked, so it must be 1 to 12; the parser tests it earlier
    // in the same condition.
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar
// (the usual era-based count: 400-year eras of 146097 days).
int64_t DaysFromCivil(int year, int month, int day)
{
    // Years are counted from March, which puts the leap day at their end.
    const int64_t y = year - (month <= 2 ? 1 : 0);
    // January of year 0000 gives y = -1; subtracting 399 makes the truncating division yield era
    // -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    // With March as month 0, (153 * m + 2) / 5 is the number of days before the month: 0, 31 for
    // April, 61 for May.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

} // namespace

bool operator<(const UtcInstant& a, const UtcInstant& b)
{
    return a.seconds != b.seconds ? a.seconds < b.seconds : a.nanoseconds < b.nanoseconds;
}

std::optional<UtcInstant> ParseUtcTimestamp(const std::string& text)
{
    // YYYY-MM-DDTHH:MM:SS is 19 characters; then an optional fraction and "Z".
    if (text.size() < 20 || text.back() != 'Z')
        return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day) ||
        !Digits(text, 11, 2, hour) || !Digits(text, 14, 2, minute) || !Digits(text, 17, 2, second))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;

    uint32_t nanoseconds = 0;
    const size_t fractionLength = text.size() - 20; // what lies between the seconds and "Z"
    if (fractionLength > 0) {
        const size_t digits = fractionLength - 1;
        if (text[19] != '.' || digits < 1 || digits > 9)
            return std::nullopt;
        int value = 0;
        if (!Digits(text, 20, digits, value))
            return std::nullopt;
        nanoseconds = static_cast<uint32_t>(value);
        // Scales the fraction to nine digits: ".5" gives 5, then eight rounds make it 500000000.
        for (size_t i = digits; i < 9; ++i)
            nanoseconds *= 10;
    }

    UtcInstant instant;
    instant.seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    instant.nanoseconds = nanoseconds;
    return instant;
}

UtcInstant ToUtcInstant(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const nanoseconds since = duration_cast<nanoseconds>(time.time_since_epoch());
    seconds whole = duration_cast<seconds>(since);
    nanoseconds rest = since - whole;
    // For -1.5 s the truncated parts are -1 s and -0.5 s; they become -2 s and +0.5 s.
    if (rest.count() < 0) { // before 1970: keep the fraction positive
        whole -= seconds(1);
        rest += seconds(1);
    }
    UtcInstant instant;
    instant.seconds = whole.count();
    instant.nanoseconds = static_cast<uint32_t>(rest.count());
    return instant;
}

} // namespace UpdateManager
} // namespace Telvora
