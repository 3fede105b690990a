/*
 * Checks the text helpers and Fraction against tables of inputs and expected results, with
 * SCOPED_TRACE naming the row that failed. Case handling must leave everything but ASCII letters
 * alone, trimming and splitting must act only on the characters in their set, and Fraction must
 * stay between 0 and 1 even when the part or the whole is out of range.
 */
#include "common/Fraction.h"
#include "common/Text.h"

#include <gtest/gtest.h>

using Telvora::EqualsNoCase;
using Telvora::SplitTokens;
using Telvora::StartsWithNoCase;
using Telvora::ToLowerAscii;
using Telvora::ToUpperAscii;
using Telvora::Trim;

TEST(Text, CaseIsIgnoredForAsciiLettersOnly)
{
    const struct
    {
        std::string a;
        std::string b;
        bool equal;
    } cases[] = {
        {"HKEY_Local_Machine", "hkey_local_machine", true},
        {"", "", true},
        {"abc", "abcd", false},
        {"[", "{", false},          // 0x5B and 0x7B differ by the case bit but are no letters
        {"\xc3\xa9", "\xc3\x89", false}, // é and É: not ASCII
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal);
        // The suffix leaves each row's answer unchanged: "abc\Software" still differs from "abcd"
        // at the fourth character, and an empty prefix matches any text.
        EXPECT_EQ(StartsWithNoCase(c.a + "\\Software", c.b), c.equal);
    }
    EXPECT_TRUE(StartsWithNoCase(std::wstring(L"hkey_current_user\\x"), std::wstring(L"HKEY_CURRENT_USER")));
    EXPECT_FALSE(StartsWithNoCase(std::wstring(L"HKEY"), std::wstring(L"HKEY_CURRENT_USER")));
}

TEST(Text, CaseChangesOnlyAsciiLetters)
{
    // The last row passes its length, 3, because a plain literal would end at the zero character;
    // the letter after it must still be converted.
    const struct
    {
        std::string text;
        std::string lower;
        std::string upper;
    } cases[] = {
        {"HTTPS_Proxy", "https_proxy", "HTTPS_PROXY"},
        {"", "", ""},
        {"09-_.:/@", "09-_.:/@", "09-_.:/@"},
        {"[\\]^`{|}~", "[\\]^`{|}~", "[\\]^`{|}~"}, // next to the letters, and differing by the case bit
        {"@AZaz[", "@azaz[", "@AZAZ["},                 // the ends of each letter range
        {"\xc3\xa9\xc3\x89x", "\xc3\xa9\xc3\x89x", "\xc3\xa9\xc3\x89X"}, // é and É: not ASCII
        {std::string("a\0B", 3), std::string("a\0b", 3), std::string("A\0B", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ToLowerAscii(c.text), c.lower);
        EXPECT_EQ(ToUpperAscii(c.text), c.upper);
    }
}

TEST(Text, TrimAndSplitTakeOnlyTheirCharacters)
{
    EXPECT_EQ(Trim(" \t a b \t "), "a b");
    EXPECT_EQ(Trim(" \t "), "");
    // The default set holds space and tab but not line ends, so CR and LF stay unless the caller
    // names them.
    EXPECT_EQ(Trim("\r\n42\r\n"), "\r\n42\r\n");
    EXPECT_EQ(Trim("\r\n42 \r\n", " \t\r\n"), "42");

    // The separators are a set of characters, not one string, and a run of them yields no empty
    // tokens: the ",, " after "localhost" is a single gap.
    const struct
    {
        std::string text;
        const char* separators;
        std::vector<std::string> tokens;
    } cases[] = {
        {"OutputFile  log.txt", " \t", {"OutputFile", "log.txt"}},
        {"\t key \t value\t", " \t", {"key", "value"}},
        {"", " \t", {}},
        {" \t ", " \t", {}},
        {"localhost,, .example.com ,[::1]", ", ", {"localhost", ".example.com", "[::1]"}},
        {"a\tb", ", ", {"a\tb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitTokens(c.text, c.separators), c.tokens);
    }
}

TEST(Text, FractionStaysWithinZeroAndOne)
{
    // A whole of zero or less gives 0 instead of a division, while 1500 of 1000 is capped at 1 and
    // -5 of 1000 raised to 0.
    const struct
    {
        int64_t part;
        int64_t whole;
        double fraction;
    } cases[] = {
        {300, 1000, 0.3}, {0, 1000, 0.0}, {1000, 1000, 1.0}, {1500, 1000, 1.0},
        {-5, 1000, 0.0},  {10, 0, 0.0},   {10, -1, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.part) + " of " + std::to_string(c.whole));
        EXPECT_DOUBLE_EQ(Telvora::Fraction(c.part, c.whole), c.fraction);
    }
}
