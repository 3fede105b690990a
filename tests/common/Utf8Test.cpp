#include "common/TextConversion.h"
#include "common/Utf8.h"

#include <gtest/gtest.h>

using Telvora::ReadUtf8;
using Telvora::Utf16ToUtf8;

// Every sequence the readers meet: what is valid, and how far a bad one reaches,
// since the caller goes on from there.
TEST(Utf8, ReadsSequencesAndMeasuresBadOnes)
{
    const struct
    {
        const char* what;
        std::string text;
        bool valid;
        uint32_t codePoint;
        size_t length;
    } cases[] = {
        {"ASCII", "a", true, 'a', 1},
        {"two bytes", "\xc3\xa9", true, 0xE9, 2},
        {"three bytes", "\xe2\x82\xac", true, 0x20AC, 3},
        {"four bytes", "\xf0\x9f\x98\x80", true, 0x1F600, 4},
        {"highest code point", "\xf4\x8f\xbf\xbf", true, 0x10FFFF, 4},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", false, 0, 4},
        {"surrogate", "\xed\xa0\x80", false, 0, 3},
        {"overlong slash", "\xc0\xaf", false, 0, 2},
        {"overlong three bytes", "\xe0\x82\x9b", false, 0, 3},
        {"continuation byte alone", "\x80z", false, 0, 1},
        {"no lead byte", "\xff", false, 0, 1},
        {"cut off at the end", "\xe2\x82", false, 0, 2},
        {"cut off by ASCII", "\xe2z", false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Telvora::Utf8Sequence sequence = ReadUtf8(c.text, 0);
        EXPECT_EQ(sequence.valid, c.valid);
        EXPECT_EQ(sequence.length, c.length);
        if (c.valid) {
            EXPECT_EQ(sequence.codePoint, c.codePoint);
            std::string written;
            Telvora::AppendUtf8(written, c.codePoint);
            EXPECT_EQ(written, c.text);
        }
    }
}

TEST(Utf8, Utf16UnitsJoinPairsAndReplaceLoneSurrogates)
{
    const struct
    {
        const char* what;
        std::vector<uint32_t> units;
        std::string utf8;
    } cases[] = {
        {"ASCII and Latin", {'a', 0xE9}, "a\xc3\xa9"},
        {"surrogate pair", {0xD83D, 0xDE00}, "\xf0\x9f\x98\x80"},
        {"high surrogate before a letter", {0xD83D, 'a'}, "\xef\xbf\xbd" "a"},
        {"low surrogate alone", {0xDE00, 'a'}, "\xef\xbf\xbd" "a"},
        {"high surrogate at the end", {'a', 0xD83D}, "a\xef\xbf\xbd"},
        {"two high surrogates, then a low one", {0xD83D, 0xD83D, 0xDE00}, "\xef\xbf\xbd\xf0\x9f\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        Utf16ToUtf8 decoder(out);
        for (uint32_t unit : c.units)
            decoder.Add(unit);
        decoder.Finish();
        EXPECT_EQ(out, c.utf8);
    }
}

#ifndef _WIN32
// Here narrow text is UTF-8 and wide text UTF-32, whatever the locale.
TEST(Utf8, NarrowAndWidenReplaceWhatHasNoEquivalent)
{
    EXPECT_EQ(Telvora::Widen("caf\xc3\xa9 \xf0\x9f\x98\x80"), std::wstring(L"caf\u00e9 \U0001F600"));
    // A bad sequence becomes one U+FFFD and reading goes on after it.
    EXPECT_EQ(Telvora::Widen("a\xe2\x82z\xff"), std::wstring(L"a\uFFFDz\uFFFD"));
    EXPECT_EQ(Telvora::Narrow(L"caf\u00e9 \U0001F600"), "caf\xc3\xa9 \xf0\x9f\x98\x80");
    // What is no code point becomes U+FFFD, as the Windows converter makes it.
    EXPECT_EQ(Telvora::Narrow(std::wstring{L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)}),
              "a\xef\xbf\xbd\xef\xbf\xbd");
}
#endif
