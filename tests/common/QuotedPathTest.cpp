/*
 * Checks that QuotedPath gives the same text for a string and a Boost path: wrapped in double
 * quotes, with "&" before each inner quote or ampersand.
 */
#include "common/PathText.h"

#include <boost/filesystem/path.hpp>

#include <gtest/gtest.h>

TEST(QuotedPath, QuotesAndEscapesWithAmpersand)
{
    const struct
    {
        const char* path;
        const char* quoted;
    } cases[] = {
        {"", "\"\""},
        {"/tmp/plain", "\"/tmp/plain\""},
        {"/tmp/a&b", "\"/tmp/a&&b\""},
        {"/tmp/say \"hi\"", "\"/tmp/say &\"hi&\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Telvora::QuotedPath(std::string(c.path)), c.quoted) << c.path;
        EXPECT_EQ(Telvora::QuotedPath(boost::filesystem::path(c.path)), c.quoted) << c.path;
    }
}
