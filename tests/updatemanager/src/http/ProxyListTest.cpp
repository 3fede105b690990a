// The proxy and bypass lists of the system settings, in the forms Windows
// hands them out: which server serves a scheme, and which hosts go direct.
#include <gtest/gtest.h>

#include "http/ProxyList.h"

using namespace Telvora::UpdateManager;

namespace {

TEST(ProxyListTest, ServerForScheme)
{
    const struct
    {
        const char* list;
        const char* scheme;
        const char* server;
    } cases[] = {
        {"proxy.example.test:3128", "http", "proxy.example.test:3128"},
        {"proxy.example.test:3128", "https", "proxy.example.test:3128"},
        {"http://proxy.example.test:3128", "http", "http://proxy.example.test:3128"},
        {"proxy.example.test", "http", "proxy.example.test"},
        {"[::1]:3128", "http", "[::1]:3128"},
        {"http=web:80;https=secure:443", "http", "web:80"},
        {"http=web:80;https=secure:443", "https", "secure:443"},
        {"HTTP=web:80", "http", "web:80"},
        {"http=web:80", "https", ""},                       // none for https: direct
        {"https=secure:443 http=web:80", "http", "web:80"}, // white space separates as ';' does
        {" ; http=web:80 ;; ", "http", "web:80"},
        {"socks=socks:1080", "http", ""},
        {"socks=socks:1080;any:8080", "http", "any:8080"},
        {"any:8080;http=web:80", "http", "web:80"},          // the scheme's own entry wins
        {"first:1;second:2", "https", "first:1"},
        {"http=;any:8080", "http", "any:8080"},              // an empty entry names nothing
        {"DIRECT;any:8080", "http", "any:8080"},             // a script's fallback is no server
        {"direct", "http", ""},
        {"", "http", ""},
        {"  ", "https", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.server, ProxyServerFor(c.list, c.scheme)) << "'" << c.list << "' for " << c.scheme;
}

TEST(ProxyListTest, BypassList)
{
    const struct
    {
        const char* host;
        const char* list;
        bool bypass;
    } cases[] = {
        {"intranet", "<local>", true},
        {"INTRANET", "<LOCAL>", true},
        {"updates.example.test", "<local>", false},
        {"127.0.0.1", "<local>", false},
        {"::1", "<local>", false},
        {"www.example.com", "*.example.com", true},
        {"a.b.example.com", "*.example.com", true},
        {"example.com", "*.example.com", false},
        {"badexample.com", "*.example.com", false},
        {"WWW.Example.COM", "*.example.com", true},
        {"www.example.com", "www.example.*", true},
        {"192.168.1.20", "192.168.*", true},
        {"192.169.1.20", "192.168.*", false},
        {"updates.example.test", "updates.example.test", true},
        {"sub.updates.example.test", "updates.example.test", false},
        {"updates.example.test", "localhost;updates.example.test;<local>", true},
        {"updates.example.test", "localhost, updates.example.test", true},
        {"updates.example.test", "http://updates.example.test:8080", true}, // scheme and port ignored
        {"updates.example.test", "*", true},
        {"updates.example.test", "u*s.*.t*t", true},
        {"updates.example.test", "*.test.*", false},
        {"::1", "[::1]", true},
        {"updates.example.test", "", false},
        {"updates.example.test", ";;", false},
        {"", "*", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bypass, HostInBypassList(c.host, c.list)) << c.host << " in '" << c.list << "'";
}

} // namespace
