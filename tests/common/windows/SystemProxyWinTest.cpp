// The user's proxy settings as WinHTTP reads them: the binary connection
// settings in HKEY_CURRENT_USER (Wine reads only those; Windows keeps them in
// step with ProxyEnable, ProxyServer and ProxyOverride beside them).
#include "common/SystemProxy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

namespace {

const wchar_t* const kConnections = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
const wchar_t* const kSettingsValue = L"DefaultConnectionSettings";

// Flags of the connection settings.
const uint32_t kDirect = 1, kManualProxy = 2, kAutoConfigScript = 4;

void AppendNumber(std::vector<BYTE>& out, uint32_t number)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<BYTE>(number >> shift));
}

void AppendText(std::vector<BYTE>& out, const std::string& text)
{
    AppendNumber(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// The value as the Internet Settings write it: version, change counter,
// flags, then the proxy list, the bypass list and the script URL, each with
// its length in front, then padding.
std::vector<BYTE> ConnectionSettings(uint32_t flags, const std::string& proxy, const std::string& bypass,
                                     const std::string& script)
{
    std::vector<BYTE> value;
    AppendNumber(value, 0x46);
    AppendNumber(value, 1);
    AppendNumber(value, flags);
    AppendText(value, proxy);
    AppendText(value, bypass);
    AppendText(value, script);
    value.resize(value.size() + 32, 0);
    return value;
}

// The user's connection settings replaced while the object lives, then put
// back as they were (or removed when there were none).
class ScopedConnectionSettings
{
public:
    explicit ScopedConnectionSettings(const std::vector<BYTE>& value)
    {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                            &key, nullptr) != ERROR_SUCCESS) {
            key = nullptr;
            return;
        }
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key, kSettingsValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            previous.resize(size);
            hadPrevious =
                RegQueryValueExW(key, kSettingsValue, nullptr, &type, previous.data(), &size) == ERROR_SUCCESS;
            previous.resize(size);
        }
        written = RegSetValueExW(key, kSettingsValue, 0, REG_BINARY, value.data(), static_cast<DWORD>(value.size())) ==
                  ERROR_SUCCESS;
    }
    ~ScopedConnectionSettings()
    {
        if (key == nullptr)
            return;
        if (hadPrevious)
            RegSetValueExW(key, kSettingsValue, 0, REG_BINARY, previous.data(), static_cast<DWORD>(previous.size()));
        else
            RegDeleteValueW(key, kSettingsValue);
        RegCloseKey(key);
    }
    ScopedConnectionSettings(const ScopedConnectionSettings&) = delete;
    ScopedConnectionSettings& operator=(const ScopedConnectionSettings&) = delete;
    bool Written() const { return written; }

private:
    HKEY key = nullptr;
    std::vector<BYTE> previous;
    bool hadPrevious = false;
    bool written = false;
};

TEST(SystemProxyWin, ReadsTheUsersSettings)
{
    const struct
    {
        const char* what;
        uint32_t flags;
        std::string proxy, bypass, script;
        Telvora::SystemProxySource source;
        std::string expectedProxy, expectedBypass;
    } cases[] = {
        {"direct", kDirect, "", "", "", Telvora::SystemProxySource::None, "", ""},
        {"manual proxy", kDirect | kManualProxy, "127.0.0.1:3128", "<local>;*.example.test", "",
         Telvora::SystemProxySource::Manual, "127.0.0.1:3128", "<local>;*.example.test"},
        {"one proxy per scheme", kDirect | kManualProxy, "http=127.0.0.1:3128;https=127.0.0.1:3129", "", "",
         Telvora::SystemProxySource::Manual, "http=127.0.0.1:3128;https=127.0.0.1:3129", ""},
        // A proxy written down but switched off.
        {"manual proxy switched off", kDirect, "127.0.0.1:3128", "<local>", "", Telvora::SystemProxySource::None, "",
         ""},
    };
    for (const auto& c : cases) {
        const ScopedConnectionSettings settings(ConnectionSettings(c.flags, c.proxy, c.bypass, c.script));
        ASSERT_TRUE(settings.Written()) << c.what;
        const Telvora::SystemProxy proxy = Telvora::SystemProxyFor("http://updates.example.test:8080/");
        EXPECT_EQ(c.source, proxy.source) << c.what;
        EXPECT_EQ(c.expectedProxy, proxy.proxy) << c.what;
        EXPECT_EQ(c.expectedBypass, proxy.bypass) << c.what;
        EXPECT_TRUE(proxy.automaticFailure.empty()) << c.what << ": " << proxy.automaticFailure;
    }
}

// An auto-config script that cannot be had (nothing listens on the port):
// the manual proxy, when there is one, else a direct connection, and the
// reason for the caller's log.
TEST(SystemProxyWin, AFailedScriptFallsBackToTheManualProxyOrDirect)
{
    const std::string script = "http://127.0.0.1:9/proxy.pac";
    const struct
    {
        const char* what;
        uint32_t flags;
        Telvora::SystemProxySource source;
        std::string expectedProxy;
    } cases[] = {
        {"script only", kDirect | kAutoConfigScript, Telvora::SystemProxySource::None, ""},
        {"script and manual proxy", kDirect | kManualProxy | kAutoConfigScript, Telvora::SystemProxySource::Manual,
         "127.0.0.1:3128"},
    };
    for (const auto& c : cases) {
        const ScopedConnectionSettings settings(ConnectionSettings(c.flags, "127.0.0.1:3128", "", script));
        ASSERT_TRUE(settings.Written()) << c.what;
        const Telvora::SystemProxy proxy = Telvora::SystemProxyFor("http://updates.example.test/");
        EXPECT_EQ(c.source, proxy.source) << c.what;
        EXPECT_EQ(c.expectedProxy, proxy.proxy) << c.what;
        EXPECT_EQ(script, proxy.autoConfigUrl) << c.what;
        EXPECT_NE(std::string::npos, proxy.automaticFailure.find("WinHTTP error")) << c.what << ": "
                                                                                  << proxy.automaticFailure;
    }
}

} // namespace
