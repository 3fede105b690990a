#include "common/ControlCharacters.h"

#include <cstdint>

namespace Telvora {

namespace {

// Length of the valid UTF-8 sequence at text[pos] (2 to 4 bytes), or 0 when the
// byte there does not begin one. Overlong forms, surrogates and code points
// beyond U+10FFFF are not valid.
size_t Utf8SequenceLength(const std::string& text, size_t pos)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(pos);
    size_t length = 0;
    uint32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (pos + length > text.size())
        return 0;
    uint32_t codePoint = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(pos + i) & 0x3F);
    }
    if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

// The C1 control U+0080..U+009F in UTF-8: 0xC2 followed by 0x80..0x9F.
bool IsUtf8C1(const std::string& text, size_t pos)
{
    return static_cast<uint8_t>(text[pos]) == 0xC2 && pos + 1 < text.size() &&
           static_cast<uint8_t>(text[pos + 1]) >= 0x80 && static_cast<uint8_t>(text[pos + 1]) <= 0x9F;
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
            else if (c == '\t')
                out += "\\t";
            else if (c < 0x20 || c == 0x7F)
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
        if (c < 0x20 || c == 0x7F)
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
