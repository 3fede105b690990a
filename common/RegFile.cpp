#include "common/RegFile.h"

#include "common/Text.h"
#include "common/Utf8.h"

#include <cstdint>
#include <vector>

namespace Telvora {
namespace {

// UTF-16LE (after its byte-order mark) to UTF-8; lone surrogates become U+FFFD
// and an odd last byte is dropped.
std::string DecodeUtf16(const std::string& bytes, size_t start)
{
    std::string out;
    out.reserve(bytes.size() / 2);
    Utf16ToUtf8 decoder(out);
    for (size_t i = start; i + 1 < bytes.size(); i += 2)
        decoder.Add(static_cast<uint32_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    decoder.Finish();
    return out;
}

std::string Decode(const std::string& bytes)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return DecodeUtf16(bytes, 2);
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return bytes.substr(3);
    return bytes;
}

// True when `key` is `ancestor` itself or lies below it.
bool IsAtOrBelow(const std::string& key, const std::string& ancestor)
{
    if (!StartsWithNoCase(key, ancestor))
        return false;
    return key.size() == ancestor.size() || key[ancestor.size()] == '\\';
}

// Reads a quoted text starting at text[pos] == '"' with the escapes \\ and \"
// (and \n, as Wine writes it). On success `pos` is just past the closing quote.
bool ReadQuoted(const std::string& text, size_t& pos, std::string& out)
{
    out.clear();
    for (size_t i = pos + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            pos = i + 1;
            return true;
        }
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == '\\' || next == '"') {
                out.push_back(next);
                ++i;
                continue;
            }
            if (next == 'n') {
                out.push_back('\n');
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
    return false;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads text up to the unescaped `end` character (or the end of `text` when
// `end` is 0) in Wine's escaping, from text[pos]. Wine writes text as UTF-16
// units: ASCII as is, "\xH" (1 to 4 hex digits) above 127, C escapes and octal
// below 32; pairs of surrogate units are joined. On success `pos` is just
// past the closing character.
bool ReadWineText(const std::string& text, size_t& pos, char end, std::string& out)
{
    static const char kEscapes[] = "0abtnvfre";
    static const char kValues[] = "\0\a\b\t\n\v\f\r\x1b";
    out.clear();
    Utf16ToUtf8 decoder(out);
    size_t i = pos;
    for (; i < text.size() && text[i] != end; ++i) {
        uint32_t unit = static_cast<unsigned char>(text[i]);
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            const char* escape = std::char_traits<char>::find(kEscapes, sizeof(kEscapes) - 1, next);
            if (next == 'x' && i + 1 < text.size() && HexDigit(text[i + 1]) >= 0) {
                unit = 0;
                for (int digits = 0; digits < 4 && i + 1 < text.size() && HexDigit(text[i + 1]) >= 0; ++digits)
                    unit = unit * 16 + static_cast<uint32_t>(HexDigit(text[++i]));
            } else if (next >= '0' && next <= '7') {
                unit = static_cast<uint32_t>(next - '0');
                for (int digits = 1; digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7'; ++digits)
                    unit = unit * 8 + static_cast<uint32_t>(text[++i] - '0');
            } else if (escape != nullptr) {
                unit = static_cast<unsigned char>(kValues[escape - kEscapes]);
            } else {
                unit = static_cast<unsigned char>(next); // \\, \" and any other character as itself
            }
        }
        decoder.Add(unit);
    }
    decoder.Finish();
    if (end != '\0' && i >= text.size())
        return false;
    pos = end != '\0' ? i + 1 : i;
    return true;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Quoted text in the escaping of the file's format, from text[pos] == '"'.
bool ReadQuotedIn(bool wine, const std::string& text, size_t& pos, std::string& out)
{
    if (!wine)
        return ReadQuoted(text, pos, out);
    ++pos;
    return ReadWineText(text, pos, '"', out);
}

// One value line: `"name"=data` or `@=data`. Returns false when malformed.
bool ParseValueLine(bool wine, const std::string& line, std::string& name, RegValue& value)
{
    size_t pos = 0;
    if (line[0] == '@') {
        name.clear();
        pos = 1;
    } else if (!ReadQuotedIn(wine, line, pos, name)) {
        return false;
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
    if (pos >= line.size() || line[pos] != '=')
        return false;
    const std::string data = Trim(line.substr(pos + 1));
    if (data.empty())
        return false;
    if (data[0] == '"') {
        size_t end = 0;
        std::string text;
        if (!ReadQuotedIn(wine, data, end, text) || !Trim(data.substr(end)).empty())
            return false;
        value.kind = RegValueKind::String;
        value.text = text;
        return true;
    }
    value.text.clear();
    if (data == "-") {
        value.kind = RegValueKind::Missing;
        return true;
    }
    // dword:, hex:, hex(N): (hex(2) is an expandable string) and Wine's
    // str(N): (str(2) likewise): not plain text.
    if (data.compare(0, 6, "dword:") == 0 || data.compare(0, 3, "hex") == 0 ||
        (wine && data.compare(0, 4, "str(") == 0)) {
        value.kind = RegValueKind::Other;
        return true;
    }
    return false;
}

// The root of a Wine hive file from its "All keys relative to" comment:
// "REGISTRY\\Machine" (older files: "\\Machine") or "REGISTRY\\User\\<sid>"
// for the current user; the default user's hive is HKEY_USERS\.Default.
std::string WineRootName(const std::string& relativeTo)
{
    std::string hive;
    size_t start = 0;
    ReadWineText(Trim(relativeTo), start, '\0', hive);
    if (EqualsNoCase(hive.substr(0, 9), "REGISTRY\\"))
        hive.erase(0, 8);
    if (EqualsNoCase(hive, "\\Machine"))
        return "HKEY_LOCAL_MACHINE";
    if (EqualsNoCase(hive, "\\User\\.Default"))
        return "HKEY_USERS\\.Default";
    if (IsAtOrBelow(hive, "\\User") && hive.size() > 6)
        return "HKEY_CURRENT_USER";
    return {};
}

} // namespace

RegValue LookUpRegValue(const std::string& bytes, const std::string& keyPath, const std::string& valueName)
{
    RegValue result;
    const std::vector<std::string> lines = Lines(Decode(bytes));

    size_t index = 0;
    while (index < lines.size() && Trim(lines[index]).empty())
        ++index;
    if (index >= lines.size())
        return result;
    const std::string header = Trim(lines[index]);
    const bool wine = header == "WINE REGISTRY Version 2";
    if (header != "Windows Registry Editor Version 5.00" && header != "REGEDIT4" && !wine)
        return result;
    // Wine keeps each hive in its own file with keys relative to the hive, and
    // the classes root inside the machine hive.
    std::string wineRoot;
    std::string target = keyPath;
    if (wine && IsAtOrBelow(keyPath, "HKEY_CLASSES_ROOT"))
        target = "HKEY_LOCAL_MACHINE\\Software\\Classes" + keyPath.substr(std::string("HKEY_CLASSES_ROOT").size());

    bool inTargetKey = false;
    for (++index; index < lines.size(); ++index) {
        std::string line = Trim(lines[index]);
        // Hex data runs over several lines, each but the last ending in "\".
        while (!line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos &&
               index + 1 < lines.size()) {
            line.pop_back();
            line += Trim(lines[++index]);
        }
        if (wine && line.compare(0, 2, ";;") == 0) {
            const std::string marker = "All keys relative to ";
            const size_t at = line.find(marker);
            if (at != std::string::npos)
                wineRoot = WineRootName(line.substr(at + marker.size()));
        }
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            const size_t close = line.rfind(']');
            if (close == std::string::npos) {
                inTargetKey = false;
                continue;
            }
            std::string key = line.substr(1, close - 1);
            if (wine) {
                // "[Software\\Maker] 1700000000": escaped name, then a time stamp.
                size_t start = 0;
                std::string name;
                ReadWineText(key, start, '\0', name);
                inTargetKey = !wineRoot.empty() && EqualsNoCase(wineRoot + "\\" + name, target);
                continue;
            }
            if (!key.empty() && key[0] == '-') {
                // [-KEY] deletes the key with everything below it.
                if (IsAtOrBelow(keyPath, key.substr(1)))
                    result = RegValue();
                inTargetKey = false;
                continue;
            }
            inTargetKey = EqualsNoCase(key, keyPath);
            continue;
        }
        if (!inTargetKey || (line[0] != '"' && line[0] != '@'))
            continue;
        std::string name;
        RegValue value;
        if (ParseValueLine(wine, line, name, value) && EqualsNoCase(name, valueName))
            result = value;
    }
    return result;
}

} // namespace Telvora
