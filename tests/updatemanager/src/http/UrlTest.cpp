#include "http/Url.h"
#include "http/UrlRedaction.h"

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

// Whatever the user information holds, none of it is shown, nor is the
// query, and the host still is. A password written unencoded may hold the
// characters that end an authority.
TEST(Url, RedactionHidesTheUserInformationAndTheQuery)
{
    const struct
    {
        std::string url;
        std::string password; // a secret that must not be shown; "" when there is none
        std::string host;
        std::string redacted;
    } cases[] = {
        {"http://user:secret@proxy:3128", "secret", "proxy:3128", "http://***@proxy:3128"},
        {"http://user:pa#ss/w?rd@proxy:3128", "pa#ss/w?rd", "proxy:3128", "http://***@proxy:3128"},
        {"http://user:s3/cret@proxy:3128/", "s3/cret", "proxy:3128", "http://***@proxy:3128/"},
        {"http://user:12/34@proxy:3128", "12/34", "proxy:3128", "http://***@proxy:3128"},
        {"http://user:se?cret@host/a?b=c", "se?cret", "host", "http://***@host/a?***"},
        {"http://user:p@ss@proxy:3128", "p@ss", "proxy:3128", "http://***@proxy:3128"},
        {"http://me@corp:pw#1@proxy:3128", "pw#1", "proxy:3128", "http://***@proxy:3128"},
        {"https://user:se:cr:et@host/file.exe", "se:cr:et", "host", "https://***@host/file.exe"},
        {"user:pa/ss@proxy:3128", "pa/ss", "proxy:3128", "***@proxy:3128"},
        {"http://user:p%40ss@[::1]:3128", "p%40ss", "[::1]:3128", "http://***@[::1]:3128"},
        {"http://user:@proxy:3128", "user", "proxy:3128", "http://***@proxy:3128"},
        {"http://user@proxy:3128", "user", "proxy:3128", "http://***@proxy:3128"},
        {"https://TOKEN@host/file.exe", "TOKEN", "host", "https://***@host/file.exe"},
        {"https://TOKEN@host/a@b.exe", "TOKEN", "host", "https://***@host/a@b.exe"},
        {"https://host/file.exe?token=SECRET&x=1", "SECRET", "host", "https://host/file.exe?***"},
        {"https://host/file.exe?token=SECRET#part", "SECRET", "host", "https://host/file.exe?***"},
        {"https://host?SECRET", "SECRET", "host", "https://host?***"},
        {"http://proxy:3128", "", "proxy:3128", "http://proxy:3128"},
        {"http://[::1]:3128/file", "", "[::1]:3128", "http://[::1]:3128/file"},
        {"http://host/files/a@b.exe", "", "host", "http://host/files/a@b.exe"},
        // Not a scheme: the "://" in the query does not move the start.
        {"user:secret@host/?next=http://x", "secret", "host", "***@host/?***"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string shown = RedactUrl(c.url);
        EXPECT_EQ(shown, c.redacted);
        if (!c.password.empty()) {
            EXPECT_EQ(shown.find(c.password), std::string::npos);
        }
        EXPECT_NE(shown.find(c.host), std::string::npos);
    }
}
