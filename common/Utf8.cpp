/*
 * Encodes and decodes UTF-8 one code point at a time, and turns a stream of UTF-16 units into
 * UTF-8. AppendUtf8 does no checking, so its callers must pass valid code points. Utf16ToUtf8
 * holds a high surrogate in pendingHigh until the next Add shows whether its partner follows, so
 * Finish must be called after the last unit.
 */
#include "common/Utf8.h"

namespace Telvora {

void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

Utf8Sequence ReadUtf8(const std::string& text, size_t pos)
{
    Utf8Sequence sequence;
    // pos must lie inside the text; at its very end this would read the terminator as a valid
    // U+0000.
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    size_t extra = 0;
    uint32_t c = 0;
    uint32_t minimum = 0;
    if (lead < 0x80) {
        c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        // The minimum exposes overlong forms: C0 80 decodes to 0, below 0x80, and is rejected.
        extra = 1, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, c = lead & 0x07, minimum = 0x10000;
    } else {
        return sequence; // a continuation byte or no UTF-8 lead byte at all
    }
    size_t k = 1;
    for (; k <= extra && pos + k < text.size(); ++k) {
        const unsigned char next = static_cast<unsigned char>(text[pos + k]);
        // The byte that breaks the sequence is not counted, so the caller can read it as a new
        // lead: E2 82 41 gives an invalid sequence of length 2, then "A".
        if ((next & 0xC0) != 0x80)
            break;
        c = (c << 6) | (next & 0x3F);
    }
    sequence.length = k;
    sequence.valid = k > extra && c >= minimum && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (sequence.valid)
        sequence.codePoint = c;
    return sequence;
}

void Utf16ToUtf8::Add(uint32_t unit)
{
    if (pendingHigh != 0) {
        const uint32_t high = pendingHigh;
        pendingHigh = 0;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            AppendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            return;
        }
        // The high surrogate had no partner; the current unit is still handled below.
        AppendUtf8(out, 0xFFFD);
    }
    if (unit >= 0xD800 && unit <= 0xDBFF)
        pendingHigh = unit;
    else
        AppendUtf8(out, unit >= 0xDC00 && unit <= 0xDFFF ? 0xFFFD : unit);
}

void Utf16ToUtf8::Finish()
{
    if (pendingHigh != 0)
        AppendUtf8(out, 0xFFFD);
    pendingHigh = 0;
}

} // namespace Telvora
