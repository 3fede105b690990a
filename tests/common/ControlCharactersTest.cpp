/*
 * Runs two tables of texts through the terminal escaper and the JSON escaper and compares the
 * results byte for byte. The terminal table also drives HasNoControlCharacters, so the check and
 * the escaper cannot drift apart: a text must pass the check exactly when escaping leaves it as it
 * was.
 */
#include "common/ControlCharacters.h"

#include <gtest/gtest.h>

using Telvora::EscapeControlCharacters;
using Telvora::EscapeJsonControlCharacters;
using Telvora::HasNoControlCharacters;

TEST(ControlCharacters, TerminalTextKeepsLettersAndEscapesControls)
{
    const struct
    {
        const char* what;
        // A std::string, not a const char*, because the row with a NUL passes its length of 4;
        // read as a C string it would end after the a.
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain text", "Photo Pro 2.0 C:\\Program Files\\x", "Photo Pro 2.0 C:\\Program Files\\x"},
        {"UTF-8 letters of 2, 3 and 4 bytes", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"line breaks", "a\nb\r\nc", "a\\nb\\r\\nc"},
        // A tab cannot forge a line; the log's own lines begin with one.
        {"tabs", "\tInstaller status:\tok\t", "\tInstaller status:\tok\t"},
        {"tab beside a line break and a vertical tab", "a\t\n\x0b\x0c", "a\t\\n\\x0b\\x0c"},
        {"escape sequences", "\x1b]0;title\x07\x1b[2J", "\\x1b]0;title\\x07\\x1b[2J"},
        {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        {"C1 control written in UTF-8", "\xc2\x9b" "31m", "\\u009b31m"},
        {"C1 byte that is not UTF-8", "\x9b" "31m", "\\x9b31m"},
        {"lead byte without its continuation", "\xc3", "\xc3"},
        {"overlong form of a C1 control", "\xe0\x82\x9b", "\xe0\\x82\\x9b"},
        {"Latin-1 letter that is not UTF-8", "f\xfcr", "f\xfcr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EscapeControlCharacters(c.text), c.shown);
        EXPECT_EQ(HasNoControlCharacters(c.text), c.text == c.shown);
        EXPECT_TRUE(HasNoControlCharacters(EscapeControlCharacters(c.text)));
    }
}

TEST(ControlCharacters, JsonTextGetsUnicodeEscapes)
{
    const struct
    {
        std::string json;
        std::string escaped;
    } cases[] = {
        {"{\n    \"a\": \"x\\u001B\"\n}\n", "{\n    \"a\": \"x\\u001B\"\n}\n"},
        {"\"\x7f\"", "\"\\u007f\""},
        {"\"\xc2\x9b\"", "\"\\u009b\""},
        {"\"\x9b\xfc\"", "\"\\u009b\\u00fc\""},
        {"\"\xc3\xa9\"", "\"\xc3\xa9\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeJsonControlCharacters(c.json), c.escaped) << c.json;
}
