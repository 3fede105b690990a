// The one conversion between the program's UTF-8 and the platform's wide text
// (UTF-16 on Windows, UTF-32 elsewhere): built into the tests of both.
#include "common/TextConversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The wide text of `codePoints` as this platform's wchar_t holds it.
std::wstring WideOf(const std::u32string& codePoints)
{
    std::wstring out;
    for (const char32_t c : codePoints) {
        if (sizeof(wchar_t) == 2 && c >= 0x10000) {
            out.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

// Text of several scripts crosses both ways unchanged, by either form.
TEST(TextConversion, TextOfEveryScriptCrossesUnchanged)
{
    const struct
    {
        const char* what;
        std::string utf8;
        std::u32string codePoints;
    } cases[] = {
        {"empty", "", U""},
        {"ASCII", "Telvora Setup 2.0.exe", U"Telvora Setup 2.0.exe"},
        {"Latin-1 letters", "\xc3\x84rger na\xc3\xafve", U"\u00c4rger na\u00efve"},
        {"CJK", "\xe8\xbd\xaf\xe4\xbb\xb6 \xe4\xb8\x8b\xe8\xbd\xbd", U"\u8f6f\u4ef6 \u4e0b\u8f7d"},
        {"Cyrillic", "\xd0\x9a\xd0\xb8\xd1\x80\xd0\xb8\xd0\xbb\xd0\xbb\xd0\xb8\xd1\x86\xd0\xb0",
         U"\u041a\u0438\u0440\u0438\u043b\u043b\u0438\u0446\u0430"},
        {"Greek", "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac",
         U"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac"},
        {"snowman and an emoji beyond the first plane", "\xe2\x98\x83 \xf0\x9f\x98\x80", U"\u2603 \U0001F600"},
        {"a path mixing them", "C:\\Produkte\\\xc3\x84rger \xe8\xbd\xaf\xe4\xbb\xb6\\",
         U"C:\\Produkte\\\u00c4rger \u8f6f\u4ef6\\"},
        {"the highest code point", "\xf4\x8f\xbf\xbf", U"\U0010FFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring wide = WideOf(c.codePoints);
        EXPECT_EQ(Telvora::Widen(c.utf8), wide);
        EXPECT_EQ(Telvora::Narrow(wide), c.utf8);
        std::wstring exactWide = L"before";
        EXPECT_TRUE(Telvora::WidenExactly(c.utf8, exactWide));
        EXPECT_EQ(exactWide, wide);
        std::string exactNarrow = "before";
        EXPECT_TRUE(Telvora::NarrowExactly(wide, exactNarrow));
        EXPECT_EQ(exactNarrow, c.utf8);
    }
}

// Bytes that are not UTF-8: the exact form refuses and leaves its output
// alone; the replacing form keeps the letters around the fault and never makes
// one of them into another character (an overlong "/" stays no separator).
TEST(TextConversion, InvalidUtf8IsRefusedOrReplacedNeverReadAsSomethingElse)
{
    const struct
    {
        const char* what;
        std::string bad;
    } cases[] = {
        {"continuation byte alone", "\x80"},
        {"sequence cut off", "\xe2\x82"},
        {"overlong slash", "\xc0\xaf"},
        {"overlong backslash in three bytes", "\xe0\x81\x9c"},
        {"encoded surrogate", "\xed\xa0\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80"},
        {"byte never in UTF-8", "\xff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = "a" + c.bad + "z";
        std::wstring exact = L"before";
        EXPECT_FALSE(Telvora::WidenExactly(text, exact));
        EXPECT_EQ(exact, L"before");

        const std::wstring replaced = Telvora::Widen(text);
        ASSERT_GE(replaced.size(), 3u);
        EXPECT_EQ(replaced.front(), L'a');
        EXPECT_EQ(replaced.back(), L'z');
        EXPECT_NE(replaced.find(L'\xFFFD'), std::wstring::npos);
        EXPECT_EQ(replaced.find_first_of(L"/\\"), std::wstring::npos);
    }
}

// Wide text without a UTF-8 form, and zero characters, which would end the
// text early wherever it is handed on as a C string.
TEST(TextConversion, WhatHasNoExactFormIsRefused)
{
    const wchar_t high = static_cast<wchar_t>(0xD83D);
    const wchar_t low = static_cast<wchar_t>(0xDE00);
    const struct
    {
        const char* what;
        std::wstring wide;
    } wideCases[] = {
        {"high surrogate alone", std::wstring{L'a', high, L'z'}},
        {"low surrogate alone", std::wstring{L'a', low, L'z'}},
        {"high surrogate at the end", std::wstring{L'a', high}},
        {"zero character inside", std::wstring(L"a\0z", 3)},
    };
    for (const auto& c : wideCases) {
        SCOPED_TRACE(c.what);
        std::string exact = "before";
        EXPECT_FALSE(Telvora::NarrowExactly(c.wide, exact));
        EXPECT_EQ(exact, "before");
    }
    // The replacing form keeps what it can and marks the rest with U+FFFD.
    EXPECT_EQ(Telvora::Narrow(std::wstring{L'a', high, L'z'}), "a\xef\xbf\xbdz");

    std::wstring exact = L"before";
    EXPECT_FALSE(Telvora::WidenExactly(std::string("C:\\a\0b", 6), exact));
    EXPECT_EQ(exact, L"before");
}

} // namespace
