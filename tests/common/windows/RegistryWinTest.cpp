#include "common/Registry.h"
#include "common/TextConversion.h"

#include <gtest/gtest.h>

#include "WinTestSupport.h"
#include "common/RegistryCases.h"

namespace {

TEST(RegistryWin, ValuesWrittenIntoThePrefix)
{
    // A key of this program's own, so that other test programs may run at once.
    const std::string subKey = std::string(TestCases::kRegistrySubKey) + "\\Win" + std::to_string(GetCurrentProcessId());
    WinTest::ScopedRegKey user(HKEY_CURRENT_USER, subKey);
    WinTest::ScopedRegKey machine(HKEY_LOCAL_MACHINE, subKey);
    ASSERT_TRUE(user.IsOpen());
    ASSERT_TRUE(machine.IsOpen());
    for (const TestCases::RegistryCase& c : TestCases::kRegistryCases) {
        WinTest::ScopedRegKey& key = std::string(c.root) == "HKEY_CURRENT_USER" ? user : machine;
        ASSERT_TRUE(key.SetString(c.name, std::string(c.type) == "REG_SZ" ? REG_SZ : REG_EXPAND_SZ, c.data)) << c.name;
    }
    for (const TestCases::RegistryCase& c : TestCases::kRegistryCases) {
        std::string text = "before";
        const std::wstring keyPath = Telvora::Widen(std::string(c.root) + "\\" + subKey);
        EXPECT_EQ(Telvora::ReadRegistryString(keyPath, Telvora::Widen(c.name), text), c.read) << c.root << " " << c.name;
        EXPECT_EQ(text, c.read ? c.data : "before") << c.root << " " << c.name;
    }
    // The root name is matched without regard to case; other roots and a key
    // path without a backslash find nothing.
    std::string text;
    EXPECT_TRUE(Telvora::ReadRegistryString(Telvora::Widen("hkey_local_machine\\" + subKey), L"InstallDir", text));
    EXPECT_EQ(text, "D:\\Apps\\Telvora");
    EXPECT_FALSE(Telvora::ReadRegistryString(Telvora::Widen("HKEY_USERS\\" + subKey), L"InstallDir", text));
    EXPECT_FALSE(Telvora::ReadRegistryString(L"HKEY_CURRENT_USER/Software/Telvora", L"InstallDir", text));
    EXPECT_FALSE(Telvora::ReadRegistryString(Telvora::Widen("HKEY_CURRENT_USER\\" + subKey), L"Missing", text));
}

} // namespace
