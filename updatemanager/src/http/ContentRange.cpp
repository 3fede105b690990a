/*
 * Turns Content-Range text into numbers and judges them, for two kinds of answer. For a 206, the
 * text must parse strictly before its start and then its length are compared with the request, and
 * the first test that fails names the refusal. That refusal, given back with the same inputs,
 * yields the log text. A 416 value takes a looser path that looks only behind its last slash. The
 * functions share no state, so they can be called in any order.
 */
#include "http/ContentRange.h"

#include <limits>

namespace Telvora {
namespace UpdateManager {
namespace {

// A size from a Content-Range value: false when it is not an unsigned decimal
// number that fits a signed 64-bit size (no sign, no blank, no empty text).
bool ParseSize(const std::string& text, int64_t& size)
{
    // Any 19 digits fit an unsigned 64-bit number, so stoull cannot throw here; the check below
    // then refuses 9223372036854775808 and up.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long long value = std::stoull(text);
    if (value > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max()))
        return false;
    size = static_cast<int64_t>(value);
    return true;
}

// The "first-last" of "bytes first-last/complete" (complete may be "*"):
// false unless it is exactly that, with first <= last < complete.
bool ParseByteRange(const std::string& value, int64_t& first, int64_t& last)
{
    const std::string unit = "bytes ";
    if (value.compare(0, unit.size(), unit) != 0)
        return false;
    const size_t dash = value.find('-', unit.size());
    const size_t slash = value.find('/', unit.size());
    // With the slash before the dash, the length slash - dash - 1 used below would wrap around.
    if (dash == std::string::npos || slash == std::string::npos || slash < dash)
        return false;
    if (!ParseSize(value.substr(unit.size(), dash - unit.size()), first) ||
        !ParseSize(value.substr(dash + 1, slash - dash - 1), last) || last < first)
        return false;
    const std::string complete = value.substr(slash + 1);
    int64_t size = 0;
    if (complete == "*")
        return true;
    // "bytes 0-99/100" passes, as 99 < 100; "bytes 0-100/100" does not.
    return ParseSize(complete, size) && last < size;
}

} // namespace

PartialContentRange CheckPartialContentRange(const std::string& value, int64_t offset, int64_t declaredLength)
{
    PartialContentRange range;
    int64_t first = 0;
    int64_t last = 0;
    if (!ParseByteRange(value, first, last)) {
        range.refusal = ContentRangeRefusal::Malformed;
        return range;
    }
    // Filled in before the remaining checks, so a WrongStart or LengthMismatch result still
    // carries the parsed range.
    range.first = first;
    range.last = last;
    if (range.first != offset) {
        range.refusal = ContentRangeRefusal::WrongStart;
        return range;
    }
    // last - first + 1 == length, without the + 1 that overflows for "bytes 0-9223372036854775807/*".
    if (declaredLength >= 0 && range.last - range.first != declaredLength - 1) {
        // A declared length of 0 also ends here: last - first is at least 0, never -1.
        range.refusal = ContentRangeRefusal::LengthMismatch;
        return range;
    }
    range.refusal = ContentRangeRefusal::None;
    return range;
}

std::string ContentRangeProblem(ContentRangeRefusal refusal, const std::string& value, int64_t offset,
                                int64_t declaredLength)
{
    switch (refusal) {
    case ContentRangeRefusal::None:
        return {};
    case ContentRangeRefusal::Malformed:
        return "Bad response header: Content-Range: " + value;
    case ContentRangeRefusal::WrongStart:
        return "Wrong range in response: Content-Range: " + value + " while bytes from " + std::to_string(offset) +
               " were asked for";
    case ContentRangeRefusal::LengthMismatch:
        return "Wrong range in response: Content-Range: " + value + " does not match Content-Length: " +
               std::to_string(declaredLength);
    }
    return {};
}

UnsatisfiedContentRange ParseUnsatisfiedContentRange(const std::string& value)
{
    UnsatisfiedContentRange range;
    const size_t slash = value.rfind('/');
    if (slash == std::string::npos)
        return range;
    range.size = ParseSize(value.substr(slash + 1), range.fullSize) ? UnsatisfiedContentRange::Size::Known
                                                                      : UnsatisfiedContentRange::Size::Malformed;
    return range;
}

} // namespace UpdateManager
} // namespace Telvora
