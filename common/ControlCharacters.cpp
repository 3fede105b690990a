#include "common/ControlCharacters.h"

#include "common/Utf8.h"

#include <cstdint>

namespace Telvora {

namespace {

// Length of the valid UTF-8 sequence at text[pos] (2 to 4 bytes, as text[pos]
// is not ASCII), or 0 when the byte there does not begin one.
size_t Utf8SequenceLength(const std::string& text, size_t pos)
{
    const Utf8Sequence sequence = ReadUtf8(text, pos);
    return sequence.valid ? sequence.length : 0;
}

// The C1 control U+0080..U+009F in UTF-8: 0xC2 followed by 0x80..0x9F.
bool IsUtf8C1(const std::string& text, size_t pos)
{
    return static_cast<uint8_t>(text[pos]) == 0xC2 && pos + 1 < text.size() &&
           static_cast<uint8_t>(text[pos + 1]) >= 0x80 && static_cast<uint8_t>(text[pos + 1]) <= 0x9F;
}

// The ASCII controls that are written escaped. A tab cannot start a line or
// move the cursor beyond its line, and the log's own lines begin with one.
bool IsEscapedAscii(uint8_t c)
{
    return (c < 0x20 && c != '\t') || c == 0x7F;
}

const char kHex[] = "0123456789abcdef";

void AppendHex(std::string& out, const char* prefix, uint8_t value)
{
    out += prefix;
    out.push_back(kHex[value >> 4]);
    out.push_back(kHex[value & 0x0F]);
}

} // namespace

std::string EscapeControlCharacters(const std::string& text)
{
    if (HasNoControlCharacters(text))
        return text;
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t pos = 0; pos < text.size();) {
        const uint8_t c = static_cast<uint8_t>(text[pos]);
        if (c < 0x80) {
            if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (IsEscapedAscii(c))
                AppendHex(out, "\\x", c);
            else
                out.push_back(static_cast<char>(c));
            ++pos;
            continue;
        }
        if (IsUtf8C1(text, pos)) {
            AppendHex(out, "\\u00", static_cast<uint8_t>(text[pos + 1]));
            pos += 2;
            continue;
        }
        const size_t length = Utf8SequenceLength(text, pos);
        if (length > 0) {
            out.append(text, pos, length);
            pos += length;
        } else {
            // Not UTF-8: a terminal in an 8-bit mode reads 0x80-0x9F as C1 controls.
            if (c <= 0x9F)
                AppendHex(out, "\\x", c);
            else
                out.push_back(static_cast<char>(c));
            ++pos;
        }
    }
    return out;
}

bool HasNoControlCharacters(const std::string& text)
{
    for (size_t pos = 0; pos < text.size();) {
        const uint8_t c = static_cast<uint8_t>(text[pos]);
        if (IsEscapedAscii(c))
            return false;
        if (c < 0x80) {
            ++pos;
            continue;
        }
        if (IsUtf8C1(text, pos))
            return false;
        const size_t length = Utf8SequenceLength(text, pos);
        if (length == 0 && c <= 0x9F)
            return false;
        pos += length > 0 ? length : 1;
    }
    return true;
}

std::string EscapeJsonControlCharacters(const std::string& json)
{
    std::string out;
    out.reserve(json.size());
    for (size_t pos = 0; pos < json.size();) {
        const uint8_t c = static_cast<uint8_t>(json[pos]);
        if (c == 0x7F) {
            out += "\\u007f";
            ++pos;
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++pos;
        } else if (IsUtf8C1(json, pos)) {
            AppendHex(out, "\\u00", static_cast<uint8_t>(json[pos + 1]));
            pos += 2;
        } else if (const size_t length = Utf8SequenceLength(json, pos)) {
            out.append(json, pos, length);
            pos += length;
        } else {
            AppendHex(out, "\\u00", c);
            ++pos;
        }
    }
    return out;
}

} // namespace Telvora
