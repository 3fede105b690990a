#include "http/Url.h"

#include <gtest/gtest.h>

using namespace Telvora::UpdateManager;

TEST(Url, SchemeIsAddedOnlyWhereThereIsNone)
{
    const struct
    {
        std::string url;
        bool hasScheme;
        std::string withHttp; // as a request or a download sends it
    } cases[] = {
        {"http://host/a", true, "http://host/a"},
        {"HTTPS://host/a", true, "HTTPS://host/a"},
        {"http:/host/a", false, "http:/host/a"}, // one slash: still the HTTP scheme, not a host name
        {"host/a", false, "http://host/a"},
        {"host:8080/a", false, "http://host:8080/a"},
        {"user:secret@host/a", false, "http://user:secret@host/a"},
        {"httpbin.org/get", false, "http://httpbin.org/get"},
        {"socks5://proxy:1080", true, "http://socks5://proxy:1080"},
        {"svn+ssh://host", true, "http://svn+ssh://host"},
        {"1http://host", false, "http://1http://host"},
        {"", false, "http://"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(HasScheme(c.url), c.hasScheme);
        EXPECT_EQ(WithHttpScheme(c.url), c.withHttp);
    }
}

TEST(Url, UserInformationSplitsAtTheFirstColon)
{
    const struct
    {
        std::string userInfo;
        std::string user;
        std::string password;
    } cases[] = {
        {"user:secret", "user", "secret"},
        {"user", "user", ""},
        {"user:", "user", ""},
        {":secret", "", "secret"},
        {"user:se:cr:et", "user", "se:cr:et"},
        {"p%40ss:w%3Ard", "p%40ss", "w%3Ard"}, // not decoded here
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userInfo);
        const UserInfo split = SplitUserInfo(c.userInfo);
        EXPECT_EQ(split.user, c.user);
        EXPECT_EQ(split.password, c.password);
    }
}
