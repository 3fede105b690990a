// Content-Range values as servers send them, right and wrong, against the
// range a request asked for. The client's own answers to such headers are in
// HttpClientFaultTest.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "http/ContentRange.h"

using namespace Telvora::UpdateManager;

// A value can be refused for its form, for starting elsewhere than asked, or for spanning another
// number of bytes than the response declares. The last position is part of the range, so 1000-1499
// is 1499 - 1000 + 1 = 500 bytes, and in a resource of 1500 bytes 1499 is the highest last
// position allowed.
TEST(ContentRangeTest, PartialContentIsExactlyThePartAskedFor)
{
    using R = ContentRangeRefusal;
    // Some rows sit at the limits of 64 bits. 18446744073709551616 is 2 to the power of 64: a
    // parser that wrapped around would read that range as 0-1, which fits the offset 0 and the
    // length 2 of its row. The range 0-9223372036854775807 holds one byte more than an int64_t can
    // count, so it is fine without a declared length and a mismatch with the largest one.
    const struct
    {
        std::string value;
        // The first byte the request asked for; a usable range has to begin exactly here.
        int64_t offset;
        int64_t declaredLength; // -1: no Content-Length
        R refusal;
        // The positions read from the value. They are filled in even when the start or the length
        // is refused, while a malformed value leaves both at 0.
        int64_t first;
        int64_t last;
    } cases[] = {
        // Well formed and as asked.
        {"bytes 1000-1499/1500", 1000, 500, R::None, 1000, 1499},
        {"bytes 1000-1499/*", 1000, 500, R::None, 1000, 1499},
        {"bytes 1000-1499/1500", 1000, -1, R::None, 1000, 1499}, // no length to compare
        {"bytes 0-0/1", 0, 1, R::None, 0, 0},
        {"bytes 1000-1000/1001", 1000, 1, R::None, 1000, 1000},
        {"bytes 0-9223372036854775806/9223372036854775807", 0, 9223372036854775807, R::None, 0,
         9223372036854775806},
        {"bytes 0-9223372036854775807/*", 0, -1, R::None, 0, 9223372036854775807},
        {"bytes 0010-0019/0020", 10, 10, R::None, 10, 19}, // leading zeros are still decimal numbers
        // Missing parts.
        {"", 1000, 500, R::Malformed, 0, 0},
        {"bytes ", 1000, 500, R::Malformed, 0, 0},
        {"bytes 1000-1499", 1000, 500, R::Malformed, 0, 0},
        {"bytes 1000/1500", 1000, 500, R::Malformed, 0, 0},
        {"bytes -1499/1500", 1000, 500, R::Malformed, 0, 0},
        {"bytes 1000-/1500", 1000, 500, R::Malformed, 0, 0},
        {"bytes 1000-1499/", 1000, 500, R::Malformed, 0, 0},
        {"bytes */1500", 1000, 500, R::Malformed, 0, 0}, // a 416's form
        {"1000-1499/1500", 1000, 500, R::Malformed, 0, 0},
        // Another unit, or the unit spelt otherwise.
        {"items 1000-1499/1500", 1000, 500, R::Malformed, 0, 0},
        {"Bytes 1000-1499/1500", 1000, 500, R::Malformed, 0, 0},
        {"bytes=1000-1499/1500", 1000, 500, R::Malformed, 0, 0},
        // Spaces anywhere but after the unit.
        {"bytes  1000-1499/1500", 1000, 500, R::Malformed, 0, 0},
        {"bytes 1000 -1499/1500", 1000, 500, R::Malformed, 0, 0},
        {"bytes 1000- 1499/1500", 1000, 500, R::Malformed, 0, 0},
        {"bytes 1000-1499 /1500", 1000, 500, R::Malformed, 0, 0},
        {"bytes 1000-1499/ 1500", 1000, 500, R::Malformed, 0, 0},
        {"bytes 1000-1499/1500 ", 1000, 500, R::Malformed, 0, 0},
        {"bytes\t1000-1499/1500", 1000, 500, R::Malformed, 0, 0},
        // Signs and numbers that are not unsigned decimals fitting 64 bits.
        {"bytes +1000-1499/1500", 1000, 500, R::Malformed, 0, 0},
        {"bytes 1000-+1499/1500", 1000, 500, R::Malformed, 0, 0},
        {"bytes 1000--1499/1500", 1000, 500, R::Malformed, 0, 0},
        {"bytes 1000-1499/-1500", 1000, 500, R::Malformed, 0, 0},
        {"bytes 0x10-0x20/1500", 16, 17, R::Malformed, 0, 0},
        {"bytes 1e3-1499/1500", 1000, 500, R::Malformed, 0, 0},
        {"bytes 0-9223372036854775808/*", 0, -1, R::Malformed, 0, 0},
        {"bytes 0-99999999999999999999/*", 0, -1, R::Malformed, 0, 0},
        {"bytes 0-499/9223372036854775808", 0, 500, R::Malformed, 0, 0},
        {"bytes 18446744073709551616-18446744073709551617/*", 0, 2, R::Malformed, 0, 0},
        // Out of order, or past the complete size.
        {"bytes 1499-1000/1500", 1499, 500, R::Malformed, 0, 0},
        {"bytes 1000-1500/1500", 1000, 501, R::Malformed, 0, 0},
        {"bytes 1000-1499/1200", 1000, 500, R::Malformed, 0, 0},
        {"bytes 1000-1499/0", 1000, 500, R::Malformed, 0, 0},
        {"bytes 1000-1499/1500/1600", 1000, 500, R::Malformed, 0, 0},
        {"bytes 1000/1499-1500", 1000, 500, R::Malformed, 0, 0},
        // Well formed, but not the part asked for.
        {"bytes 0-499/1500", 1000, 500, R::WrongStart, 0, 499},
        {"bytes 1001-1499/1500", 1000, 499, R::WrongStart, 1001, 1499},
        {"bytes 999-1499/1500", 1000, 501, R::WrongStart, 999, 1499},
        // Well formed and as asked, but not the length the response declares.
        {"bytes 1000-1099/1500", 1000, 500, R::LengthMismatch, 1000, 1099},
        {"bytes 1000-1499/1500", 1000, 501, R::LengthMismatch, 1000, 1499},
        {"bytes 1000-1499/1500", 1000, 0, R::LengthMismatch, 1000, 1499},
        {"bytes 0-9223372036854775807/*", 0, 9223372036854775807, R::LengthMismatch, 0, 9223372036854775807},
    };
    for (const auto& c : cases) {
        // The value is quoted because several rows differ only by a space at the start, the middle
        // or the end.
        SCOPED_TRACE("\"" + c.value + "\" from " + std::to_string(c.offset) + ", length " +
                     std::to_string(c.declaredLength));
        const PartialContentRange range = CheckPartialContentRange(c.value, c.offset, c.declaredLength);
        EXPECT_EQ(range.refusal, c.refusal);
        // Only None makes a range usable; a caller that looks at first and last alone would also
        // take refused ranges, as those are set too.
        EXPECT_EQ(range.Usable(), c.refusal == R::None);
        EXPECT_EQ(range.first, c.first);
        EXPECT_EQ(range.last, c.last);
    }
}

// The refusal selects the wording: a malformed value is quoted alone, a wrong start adds the
// offset asked for, and a length mismatch adds the declared length. HttpClientFaultTest looks for
// the same texts in the client's log, so a change of wording touches both.
TEST(ContentRangeTest, RefusalsAreNamedAsTheClientLogsThem)
{
    // No refusal gives an empty text, so the result can be tested for emptiness.
    EXPECT_EQ(ContentRangeProblem(ContentRangeRefusal::None, "bytes 1000-1499/1500", 1000, 500), "");
    // An empty value, as for a missing header, leaves the message ending after the colon and
    // space.
    EXPECT_EQ(ContentRangeProblem(ContentRangeRefusal::Malformed, "", 1000, 500),
              "Bad response header: Content-Range: ");
    EXPECT_EQ(ContentRangeProblem(ContentRangeRefusal::Malformed, "bytes 1000-/1500", 1000, 500),
              "Bad response header: Content-Range: bytes 1000-/1500");
    EXPECT_EQ(ContentRangeProblem(ContentRangeRefusal::WrongStart, "bytes 0-499/1500", 1000, 500),
              "Wrong range in response: Content-Range: bytes 0-499/1500 while bytes from 1000 were asked for");
    EXPECT_EQ(ContentRangeProblem(ContentRangeRefusal::LengthMismatch, "bytes 1000-1099/1500", 1000, 500),
              "Wrong range in response: Content-Range: bytes 1000-1099/1500 does not match Content-Length: 500");
}

TEST(ContentRangeTest, UnsatisfiableRangeTellsTheFullSizeAfterItsLastSlash)
{
    using Size = UnsatisfiedContentRange::Size;
    const struct
    {
        std::string value;
        // Absent means that the value has no slash at all; Malformed means that the text after the
        // last one is not a plain decimal number of at most 9223372036854775807.
        Size size;
        int64_t fullSize;
    } cases[] = {
        {"bytes */1500", Size::Known, 1500},
        {"bytes */0", Size::Known, 0},
        {"bytes */9223372036854775807", Size::Known, 9223372036854775807},
        {"bytes 0-9/1500", Size::Known, 1500}, // only the size is read
        {"garbage/1500", Size::Known, 1500},
        {"bytes */1400/1500", Size::Known, 1500},
        {"", Size::Absent, 0},
        {"garbage", Size::Absent, 0},
        {"bytes 1500", Size::Absent, 0},
        {"bytes */", Size::Malformed, 0},
        {"bytes */abc", Size::Malformed, 0},
        {"bytes */*", Size::Malformed, 0},
        {"bytes */ 1500", Size::Malformed, 0},
        {"bytes */1500 ", Size::Malformed, 0},
        {"bytes */-1500", Size::Malformed, 0},
        {"bytes */+1500", Size::Malformed, 0},
        {"bytes */9223372036854775808", Size::Malformed, 0},
        {"bytes */99999999999999999999999", Size::Malformed, 0},
        {"bytes */1500/", Size::Malformed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.value + "\"");
        const UnsatisfiedContentRange range = ParseUnsatisfiedContentRange(c.value);
        EXPECT_EQ(range.size, c.size);
        EXPECT_EQ(range.fullSize, c.fullSize);
    }
}
