#include "common/OsVersion.h"
#include "common/RunProgram.h"

#include <gtest/gtest.h>

#include "WinTestSupport.h"
#include "common/OsVersionCases.h"

namespace {

// Runs a copy of the probe under a name of its own and returns its answers to
// the version table ("1"/"0" per case), then on a line of its own the version
// it finds (RunningOsVersion). A non-empty `windowsVersion` is set
// for that program name only (Wine's AppDefaults), leaving the prefix's
// default for every other test.
std::string OsAnswers(const std::string& probe, const std::string& tag, const std::string& windowsVersion)
{
    WinTest::TempDir dir("osversion");
    const std::string name = "osversion_" + tag + "_" + std::to_string(GetCurrentProcessId()) + ".exe";
    EXPECT_TRUE(WinTest::CopyTo(probe, dir / name));
    std::unique_ptr<WinTest::ScopedRegKey> appDefaults;
    if (!windowsVersion.empty()) {
        appDefaults = std::make_unique<WinTest::ScopedRegKey>(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\" + name);
        EXPECT_TRUE(appDefaults->SetString("Version", REG_SZ, windowsVersion));
    }
    EXPECT_EQ(Telvora::RunProgram(dir / name, {}), 0);
    return WinTest::ReadFile(dir / (name + ".log"));
}

std::string Expected(bool TestCases::OsVersionCase::*column)
{
    std::string answers;
    for (const TestCases::OsVersionCase& c : TestCases::kOsVersionCases)
        answers += c.*column ? "1" : "0";
    return answers;
}

TEST(OsVersionWin, PrefixDefaultIsWindows7Sp1)
{
    EXPECT_EQ(OsAnswers(PROBE_PATH, "default", ""),
              Expected(&TestCases::OsVersionCase::onWindows7Sp1) + "\n6.1 service pack 1");
}

TEST(OsVersionWin, Windows10WithTheManifest)
{
    EXPECT_EQ(OsAnswers(PROBE_PATH, "win10", "win10"), Expected(&TestCases::OsVersionCase::onWindows10) + "\n10.0");
}

// Without a manifest that declares Windows 10, the test answers as on
// Windows 8 (6.2): a release for 6.3 or later would be refused.
TEST(OsVersionWin, Windows10WithoutTheManifestLooksLikeWindows8)
{
    std::string expected;
    for (const TestCases::OsVersionCase& c : TestCases::kOsVersionCases)
        expected += Telvora::OsVersionAtLeast({6, 2, 0}, c.major, c.minor, c.servicePack) ? "1" : "0";
    EXPECT_EQ(OsAnswers(PROBE_NOMANIFEST_PATH, "nomanifest", "win10"), expected + "\n6.2");
}

} // namespace
