#pragma once
// What a response's Content-Range header says, checked against the request:
// the text of the header in, a range or a named refusal out. No I/O, so that
// every form a server may send is tested on its own.
#include <cstdint>
#include <string>

namespace Telvora {
namespace UpdateManager {

enum class ContentRangeRefusal
{
    None,
    // Not exactly "bytes first-last/complete" (complete may be "*") with
    // unsigned decimal numbers that fit 64 bits and first <= last < complete.
    Malformed,
    // The range does not start at the offset the request asked for.
    WrongStart,
    // The range's length is not the response's Content-Length.
    LengthMismatch,
};

// The range of a "206 Partial Content" answer; first and last are set once
// the text is well formed.
struct PartialContentRange
{
    ContentRangeRefusal refusal = ContentRangeRefusal::Malformed;
    int64_t first = 0;
    int64_t last = 0;

    bool Usable() const { return refusal == ContentRangeRefusal::None; }
};

// Checks a 206's Content-Range `value` ("" when the header is missing)
// against the request's `offset` (where the body was asked to start) and the
// response's `declaredLength` (its Content-Length, -1 when it has none).
PartialContentRange CheckPartialContentRange(const std::string& value, int64_t offset, int64_t declaredLength);

// Why a 206's range is refused, as the client logs it; empty for None.
std::string ContentRangeProblem(ContentRangeRefusal refusal, const std::string& value, int64_t offset,
                                int64_t declaredLength);

// The full size a "416 Range Not Satisfiable" answer tells ("bytes */1500"):
// whatever follows the value's last "/".
struct UnsatisfiedContentRange
{
    enum class Size
    {
        Absent,    // no "/" in the value: nothing is said
        Malformed, // not an unsigned decimal number that fits a signed 64-bit size
        Known,
    };

    Size size = Size::Absent;
    int64_t fullSize = 0; // set when Known
};

UnsatisfiedContentRange ParseUnsatisfiedContentRange(const std::string& value);

} // namespace UpdateManager
} // namespace Telvora
