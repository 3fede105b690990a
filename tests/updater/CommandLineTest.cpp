/*
 * Checks how ParseCommandLine splits the updater's parameters into a SKU and relaunch arguments,
 * and pins the exact usage text. One table holds parameter lists that must be refused, the other
 * lists that must be accepted together with the SKU and arguments expected from them. The lists
 * start at the first option, without a program name.
 */
#include "updater/CommandLine.h"

#include <gtest/gtest.h>
#include <sstream>

using Telvora::Updater::ParseCommandLine;

// Only the valid flag is checked, so nothing is promised about the other members of a refused
// line. An SKU already read does not save the line: "--product-sku demo --product-sku" is refused
// because the last option has no value.
TEST(CommandLine, UsageErrors)
{
    const struct
    {
        const char* what;
        std::vector<std::string> parameters;
    } cases[] = {
        {"no parameters", {}},
        {"no --product-sku", {"demo", "--", "/opt/product"}},
        {"--product-sku last", {"--product-sku"}},
        {"--product-sku last after a valid one", {"--product-sku", "demo", "--product-sku"}},
        {"empty SKU", {"--product-sku", "", "--", "/opt/product"}},
        {"-- before --product-sku", {"--", "--product-sku", "demo"}},
        {"option names are case-sensitive", {"--Product-Sku", "demo"}},
        {"option names are whole parameters", {"--product-sku=demo"}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ParseCommandLine(c.parameters).valid) << c.what;
}

// The word after --product-sku is taken as its value whatever it is, so "--product-sku -- X" gives
// the SKU "--" and no relaunch arguments. After a real separator nothing is interpreted any more:
// a second "--" and an empty string are kept.
TEST(CommandLine, ValidForms)
{
    using Arguments = std::vector<std::string>;
    const struct
    {
        const char* what;
        std::vector<std::string> parameters;
        const char* sku;
        Arguments relaunch;
    } cases[] = {
        {"SKU only", {"--product-sku", "demo"}, "demo", {}},
        {"nothing after --", {"--product-sku", "demo", "--"}, "demo", {}},
        {"relaunch arguments in order, one holding a space",
         {"--product-sku", "demo", "--", "/Application/Telvora/My Product.app", "myarg1", "myarg2"},
         "demo",
         {"/Application/Telvora/My Product.app", "myarg1", "myarg2"}},
        {"the last SKU wins", {"--product-sku", "A", "--product-sku", "B"}, "B", {}},
        {"the SKU may be --", {"--product-sku", "--", "X"}, "--", {}},
        {"unknown parameters before -- are ignored", {"-v", "--product-sku", "demo", "extra"}, "demo", {}},
        {"options after -- are relaunch arguments",
         {"--product-sku", "demo", "--", "--product-sku", "--", ""},
         "demo",
         {"--product-sku", "--", ""}},
        {"arguments keep their quotes and bytes", {"--product-sku", "d\xC3\xA9mo", "--", "\"q\""}, "d\xC3\xA9mo",
         {"\"q\""}},
    };
    for (const auto& c : cases) {
        const auto commandLine = ParseCommandLine(c.parameters);
        EXPECT_TRUE(commandLine.valid) << c.what;
        EXPECT_EQ(commandLine.sku, c.sku) << c.what;
        EXPECT_EQ(commandLine.relaunchArguments, c.relaunch) << c.what;
    }
}

TEST(CommandLine, UsageText)
{
    std::ostringstream out;
    Telvora::Updater::WriteUsage(out);
    EXPECT_EQ(out.str(),
              "Usage: updater --product-sku SKU [-- RELAUNCH_ARG [RELAUNCH_ARG ...]]\n"
              "Example: updater --product-sku myproduct -- \"/Application/Telvora/My Product.app\" myarg1 myarg2\n");
}
