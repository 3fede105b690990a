/*
 * Checks the conversions an update decision rests on: a status number to its text, a dotted
 * version to one comparable 64-bit number, and a product's platform bounds to a yes or no. The
 * table tests use expectations that don't stop the test, so a failing row is reported with its
 * input and the rows after it still run. Platform bounds are judged twice, first against invented
 * systems through an injected function, then without one against the machine running the test.
 */
#include "ProductStatus.h"
#include "VersionNumber.h"

#include <gtest/gtest.h>

#include "common/OsVersion.h"

using namespace Telvora::UpdateManager;

namespace {

// The first part takes the highest 16 bits, so comparing two results as integers compares the
// versions part by part. Nothing is masked: an argument above 65535 would spill into the part
// before it.
uint64_t Groups(uint64_t a, uint64_t b, uint64_t c, uint64_t d)
{
    return (a << 48) | (b << 32) | (c << 16) | d;
}

TEST(ProductStatus, Names)
{
    // The valid numbers have gaps: 5 and 10 give "<error>" just like -1 and 12 outside the range,
    // which is a different text from the "error" of 11.
    const struct
    {
        int32_t value;
        const char* name;
    } cases[] = {
        {0, "unknown"},          {1, "up-to-date"},         {2, "update needed"},
        {3, "download in progress"}, {4, "download paused"}, {5, "<error>"},
        {6, "installer available"},  {7, "installer start"}, {8, "install in progress"},
        {9, "install complete"},     {10, "<error>"},        {11, "error"},
        {-1, "<error>"},             {12, "<error>"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(StatusName(c.value), c.name) << c.value;
    EXPECT_STREQ(NotInstalledVersion, "not_installed");
    EXPECT_STREQ(UnknownVersion, "unknown");
}

TEST(VersionNumber, Texts)
{
    // A result of 0 stands for a text that was not accepted, and a single part such as "1" is
    // among those. Negative parts wrap to 16 bits (-2 becomes 65534), while 65536 is refused
    // instead of wrapping.
    const struct
    {
        const char* text;
        uint64_t number;
    } cases[] = {
        {"1.2.3.4", Groups(1, 2, 3, 4)},
        {"1.2", Groups(1, 2, 0, 0)},
        {"2.0", Groups(2, 0, 0, 0)},
        {"1..2", Groups(1, 2, 0, 0)},
        {"1.2.3.4.5", Groups(1, 2, 3, 4)},
        {"1.2.3.4.x", Groups(1, 2, 3, 4)}, // parts after the fourth are not converted
        {"-1.0", Groups(65535, 0, 0, 0)},
        {"+3.-2", Groups(3, 65534, 0, 0)},
        {"65535.65535.65535.65535", Groups(65535, 65535, 65535, 65535)},
        {"1", 0},
        {"", 0},
        {"1.2.", 0},
        {".1.2", 0},
        {"65536.0", 0},
        {"1.2-beta", 0},
        {"1. 2", 0},
        {"-.1", 0},
        {"unknown", 0},
        {"not_installed", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionNumber(c.text), c.number) << '"' << c.text << '"';

    // Compared as plain text "1.10" would sort before "1.9"; as numbers 10 is above 9.
    EXPECT_LT(VersionNumber("1.9"), VersionNumber("1.10"));
    EXPECT_LT(VersionNumber("1.9.0.0"), VersionNumber("1.10.0.0"));
    EXPECT_EQ(VersionNumber("2.0"), VersionNumber("2.0.0.0"));
}

TEST(PlatformRange, AgainstInjectedSystems)
{
    // An empty bound is no bound. A maximum includes everything below its last written part: "6.1"
    // admits 6.1.5 but not 6.2.0, whereas "6.1.0" already stops at 6.1.1.
    const struct
    {
        const char* min;
        const char* max;
        Telvora::OsVersion os;
        bool supported;
    } cases[] = {
        {"", "", {6, 1, 0}, true},
        {"6.1", "", {6, 1, 0}, true},
        {"6.1", "", {6, 0, 0}, false},
        {"6.1.1", "", {6, 1, 0}, false},
        {"6.1.1", "", {6, 1, 1}, true},
        {"", "6.1", {6, 2, 0}, false},
        {"", "6.1", {6, 1, 0}, true},
        {"", "6.1", {6, 1, 5}, true},
        {"", "6.1.0", {6, 1, 0}, true},  // third part + 1: below 6.1.1
        {"", "6.1.0", {6, 1, 1}, false},
        {"", "6", {6, 65534, 0}, true},
        {"6.0", "10.0", {10, 0, 0}, true},
        {"6.0", "10.0", {11, 0, 0}, false},
        {"7.0", "10.0", {6, 1, 0}, false},   // below the minimum: the maximum is not asked
        {" +6.1abc", "", {6, 1, 0}, true},   // C-library conversion: blanks, sign, stops at a non-digit
        {"6..1", "", {6, 1, 0}, true},       // runs of dots are one separator
        {"-1", "", {6, 1, 0}, false},        // -1 is 4294967295, cut to 65535
        {"4294967295", "", {65535, 0, 0}, true},
        {"4294967296", "", {6, 1, 0}, false}, // beyond 32 bits: not supported
        {"", "4294967296", {6, 1, 0}, false},
        {"6.x", "", {99, 0, 0}, false},       // no digit at all: not supported
        {".6", "", {99, 0, 0}, false},
        {"", "10.x", {6, 1, 0}, false},
        {"", "6.1.65535", {6, 1, 0}, false},  // 65535 + 1 cut to 16 bits is 0
    };
    for (const auto& c : cases) {
        ProductDescription description;
        description.platformMinVersion = c.min;
        description.platformMaxVersion = c.max;
        const Telvora::OsVersion os = c.os;
        // The function can only answer "at least this version", so an upper bound has to be asked
        // as not being at least the next version up.
        OsVersionTest test = [os](uint16_t major, uint16_t minor, uint16_t sp) {
            return Telvora::OsVersionAtLeast(os, major, minor, sp);
        };
        EXPECT_EQ(IsPlatformSupported(description, test), c.supported)
            << "min \"" << c.min << "\" max \"" << c.max << "\" on " << os.major << '.' << os.minor << " sp "
            << os.servicePack;
    }
}

TEST(PlatformRange, RunningSystem)
{
    ProductDescription description;
    EXPECT_TRUE(IsPlatformSupported(description));
    description.platformMinVersion = "1.0";
    EXPECT_TRUE(IsPlatformSupported(description));
    // 60000 fits in 16 bits, so the refusal comes from the comparison with the system and not from
    // a failed or shortened conversion.
    description.platformMinVersion = "60000.0";
    EXPECT_FALSE(IsPlatformSupported(description));
}

} // namespace
