/*
 * Checks how a version is read from a kernel release string, how two versions are ordered, and
 * that the running system passes a test for its own version. The ordering is tried first with
 * hand-picked bounds, then with every row of kOsVersionCases, once as Windows 7 SP1 and once as
 * Windows 10. The tests share no state and can run in any order.
 */
#include "common/OsVersion.h"

#include <gtest/gtest.h>

#include "common/OsVersionCases.h"

TEST(OsVersion, KernelReleaseGivesMajorMinorAndNoServicePack)
{
    const struct
    {
        const char* release;
        uint32_t major, minor;
    } cases[] = {
        {"6.1.0-18-amd64", 6, 1}, {"5.15.90.1-microsoft-standard-WSL2", 5, 15}, {"4", 4, 0}, {"", 0, 0}, {"x.1", 0, 0},
    };
    for (const auto& c : cases) {
        // A missing minor reads as 0, so "4" gives 4.0. Text without a leading number gives 0.0,
        // even when digits follow as in "x.1".
        Telvora::OsVersion version = Telvora::ParseKernelRelease(c.release);
        EXPECT_EQ(version.major, c.major) << c.release;
        EXPECT_EQ(version.minor, c.minor) << c.release;
        EXPECT_EQ(version.servicePack, 0u) << c.release;
    }
}

TEST(OsVersion, AtLeastComparesMajorThenMinorThenServicePack)
{
    // 6.0.9 is met because minor 1 beats 0 before the service pack counts, and 5.9.9 because major
    // 6 beats 5.
    const Telvora::OsVersion running{6, 1, 1};
    EXPECT_TRUE(Telvora::OsVersionAtLeast(running, 6, 1, 1));
    EXPECT_TRUE(Telvora::OsVersionAtLeast(running, 6, 0, 9));
    EXPECT_TRUE(Telvora::OsVersionAtLeast(running, 5, 9, 9));
    EXPECT_FALSE(Telvora::OsVersionAtLeast(running, 6, 1, 2));
    EXPECT_FALSE(Telvora::OsVersionAtLeast(running, 6, 2, 0));
    EXPECT_FALSE(Telvora::OsVersionAtLeast(running, 7, 0, 0));
}

TEST(OsVersion, RunningSystemMatchesItsOwnTest)
{
    const Telvora::OsVersion running = Telvora::RunningOsVersion();
    EXPECT_GT(running.major, 0u);
    EXPECT_TRUE(Telvora::IsRunningOsAtLeast(static_cast<uint16_t>(running.major), static_cast<uint16_t>(running.minor), 0));
    EXPECT_FALSE(Telvora::IsRunningOsAtLeast(static_cast<uint16_t>(running.major + 1), 0, 0));
}

// The portable comparison gives what VerifyVersionInfoW gives under Wine set
// to Windows 7 SP1 and to Windows 10 (same table in the Windows build).
TEST(OsVersion, AgreesWithWindowsOnReleaseBounds)
{
    for (const TestCases::OsVersionCase& c : TestCases::kOsVersionCases) {
        EXPECT_EQ(Telvora::OsVersionAtLeast({6, 1, 1}, c.major, c.minor, c.servicePack), c.onWindows7Sp1)
            << c.major << "." << c.minor << " SP" << c.servicePack;
        EXPECT_EQ(Telvora::OsVersionAtLeast({10, 0, 0}, c.major, c.minor, c.servicePack), c.onWindows10)
            << c.major << "." << c.minor << " SP" << c.servicePack;
    }
}
