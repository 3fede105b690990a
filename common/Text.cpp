/*
 * Compares, folds, trims and splits text by ASCII letter rules only, independent of the locale.
 * The case-insensitive comparisons all go through PrefixEqualsNoCase, which upper-cases both
 * characters of a pair with FoldAscii; other characters, such as the bytes of accented UTF-8
 * letters, must match exactly.
 */
#include "common/Text.h"

namespace Telvora {
namespace {

template <typename Char>
Char FoldAscii(Char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<Char>(c - 'a' + 'A') : c;
}

template <typename String>
bool PrefixEqualsNoCase(const String& text, const String& prefix)
{
    // Also keeps text[i] in range below; an empty prefix matches every text.
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (FoldAscii(text[i]) != FoldAscii(prefix[i]))
            return false;
    }
    return true;
}

} // namespace

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    // With equal sizes the prefix test covers the whole text.
    return a.size() == b.size() && PrefixEqualsNoCase(a, b);
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    return PrefixEqualsNoCase(text, prefix);
}

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix)
{
    return PrefixEqualsNoCase(text, prefix);
}

std::string ToLowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string ToUpperAscii(std::string text)
{
    for (char& c : text)
        c = FoldAscii(c);
    return text;
}

std::string Trim(const std::string& text, const char* blanks)
{
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    // Cannot be npos: the search above has already found a character to keep.
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::vector<std::string> SplitTokens(const std::string& text, const char* separators)
{
    std::vector<std::string> tokens;
    size_t pos = text.find_first_not_of(separators);
    while (pos != std::string::npos) {
        const size_t end = text.find_first_of(separators, pos);
        // Runs of separators yield no empty tokens: "a,,b," split at "," gives "a" and "b".
        tokens.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end == std::string::npos ? end : text.find_first_not_of(separators, end);
    }
    return tokens;
}

} // namespace Telvora
