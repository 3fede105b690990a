// UTF-8 <-> UTF-32 (wchar_t is 32 bits here), independent of the process locale.
#include "common/TextConversion.h"

#include "common/Utf8.h"

#include <cstdint>

namespace Telvora {
namespace {

bool IsCodePoint(uint32_t c)
{
    // Surrogates (0xD800 to 0xDFFF) are only halves of UTF-16 pairs and have no UTF-8 form of
    // their own.
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

} // namespace

std::string Narrow(const std::wstring& text)
{
    std::string out;
    // Only a lower bound: a character outside ASCII takes two to four bytes, and the string then
    // grows.
    out.reserve(text.size());
    for (wchar_t wc : text) {
        const uint32_t c = static_cast<uint32_t>(wc);
        // This conversion cannot fail: a value that is no code point becomes U+FFFD, so different
        // inputs may give the same text.
        AppendUtf8(out, IsCodePoint(c) ? c : 0xFFFD);
    }
    return out;
}

std::wstring Widen(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const Utf8Sequence sequence = ReadUtf8(text, i);
        // A bad sequence is skipped as far as it went.
        out.push_back(sequence.valid ? static_cast<wchar_t>(sequence.codePoint) : L'\xFFFD');
        i += sequence.length;
    }
    return out;
}

bool NarrowExactly(const std::wstring& text, std::string& out)
{
    // Built apart from out, so that a refused text leaves the caller's string unchanged.
    std::string converted;
    converted.reserve(text.size());
    for (wchar_t wc : text) {
        const uint32_t c = static_cast<uint32_t>(wc);
        // A zero is a valid code point but is refused here, since functions taking C strings would
        // end the text there.
        if (c == 0 || !IsCodePoint(c))
            return false;
        AppendUtf8(converted, c);
    }
    out = std::move(converted);
    return true;
}

bool WidenExactly(const std::string& text, std::wstring& out)
{
    std::wstring converted;
    converted.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const Utf8Sequence sequence = ReadUtf8(text, i);
        // ReadUtf8 already rejects surrogates and overlong forms, so only the zero needs a test of
        // its own.
        if (!sequence.valid || sequence.codePoint == 0)
            return false;
        converted.push_back(static_cast<wchar_t>(sequence.codePoint));
        i += sequence.length;
    }
    out = std::move(converted);
    return true;
}

} // namespace Telvora
