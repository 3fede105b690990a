// Requests go through the forward proxy that http_proxy / https_proxy name,
// except to hosts listed in no_proxy, and the proxy's password never reaches
// the log.
#include <gtest/gtest.h>

#include <sstream>

#include "http/HttpClient.h"
#include "http/ProxySettings.h"
#include "support/ForwardProxy.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"
#include "support/ReleaseAnswer.h"
#include "support/TestCertificates.h"

using namespace Telvora::UpdateManager;
using namespace TestSupport;

namespace {

const char* const kPath = "/api/resources/soft/SKU1/windows/latest";

// Every proxy variable unset, so that the machine's own settings do not interfere.
struct NoProxyEnvironment
{
    ScopedEnv a{"http_proxy", nullptr}, b{"HTTP_PROXY", nullptr}, c{"https_proxy", nullptr},
        d{"HTTPS_PROXY", nullptr}, e{"no_proxy", nullptr}, f{"NO_PROXY", nullptr};
};

class HttpProxyTest : public ::testing::Test
{
protected:
    HttpProxyTest() { WriteRelease(root.Path(), "SKU1", NoReleaseAnswer()); }

    bool Fetch(const std::string& url)
    {
        HttpClient client;
        boost::property_tree::ptree tree;
        return client.GetJson(url, tree) && tree.get<std::string>("total") == "0";
    }

    NoProxyEnvironment clean;
    TempDir root{"proxy-root"};
    NginxServer server{root.Path()};
};

TEST_F(HttpProxyTest, VariablesChooseTheProxyAndNoProxyBypassesIt)
{
    struct Case
    {
        const char* name;
        const char* value;
        const char* noProxyName;
        const char* noProxy;
        bool throughProxy;
    };
    const Case cases[] = {
        {"http_proxy", "", nullptr, nullptr, true},
        {"HTTP_PROXY", "", nullptr, nullptr, true},
        {"http_proxy", "", "no_proxy", "127.0.0.1", false},
        {"http_proxy", "", "NO_PROXY", "example.com, 127.0.0.1:1234", false},
        {"http_proxy", "", "no_proxy", "*", false},
        {"http_proxy", "", "no_proxy", "example.com,.127.0.0.2", true},
        {"https_proxy", "", nullptr, nullptr, false}, // names the proxy for https URLs only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " no_proxy=" + (c.noProxy ? c.noProxy : "(unset)"));
        ForwardProxy proxy;
        ScopedEnv proxyEnv(c.name, proxy.Url().c_str());
        ScopedEnv noProxyEnv(c.noProxyName ? c.noProxyName : "no_proxy", c.noProxy);
        ASSERT_TRUE(Fetch(server.BaseUrl() + kPath));
        ASSERT_TRUE(server.AccessLogHas(kPath));
        // The proxy logs a request before nginx answers it: its log is complete by now.
        EXPECT_EQ(c.throughProxy, proxy.Log().find(std::string("GET ") + server.BaseUrl() + kPath) != std::string::npos)
            << proxy.Log();
    }
}

TEST_F(HttpProxyTest, CredentialsAuthenticateAndStayOutOfTheLog)
{
    ForwardProxy proxy("updater", "Pr0xy-S3cret");
    {
        LogCapture log;
        ScopedEnv proxyEnv("http_proxy", proxy.Url().c_str());
        ASSERT_TRUE(Fetch(server.BaseUrl() + kPath)) << proxy.Log();
        EXPECT_TRUE(proxy.Forwarded(kPath));
        EXPECT_FALSE(log.Contains("Pr0xy-S3cret")) << log.Text();
        // Not even in its Base64 form in a logged header.
        EXPECT_FALSE(log.Contains("dXBkYXRlcjpQcjB4eS1TM2NyZXQ=")) << log.Text();
    }
    {
        // A wrong password is refused by the proxy: the request fails.
        const std::string wrong = "http://updater:wrong@127.0.0.1:" + std::to_string(proxy.Port());
        ScopedEnv proxyEnv("http_proxy", wrong.c_str());
        EXPECT_FALSE(Fetch(server.BaseUrl() + kPath));
    }
}

TEST_F(HttpProxyTest, DownloadStreamsThroughTheProxyAndResumes)
{
    const std::string content(200000, 'x');
    WriteFile(root / "file.bin", content);
    ForwardProxy proxy;
    ScopedEnv proxyEnv("http_proxy", proxy.Url().c_str());
    HttpClient client;
    client.SetStartOffset(150000);
    client.Request(server.BaseUrl() + "/file.bin");
    ASSERT_TRUE(client.IsResponseOk());
    std::ostringstream out;
    for (int i = 0; i < 1000 && client.HasMoreData(); ++i)
        client.ReadChunk(out);
    EXPECT_EQ(TransferStatus::Complete, client.GetTransferStatus());
    EXPECT_EQ(50000u, out.str().size());
    EXPECT_TRUE(proxy.Forwarded("/file.bin"));
    EXPECT_TRUE(server.AccessLogHas("\"bytes=150000-\""));
}

TEST_F(HttpProxyTest, HttpsGoesThroughATunnel)
{
    TempDir keys("proxy-keys");
    const TestCertificates certificates = MakeTestCertificates(keys.Path(), "IP:127.0.0.1");
    NginxServer secure(root.Path(), "", {certificates.serverCertificate, certificates.serverKey});
    HttpClient::SetExtraCaFile(certificates.caCertificate.string());
    ForwardProxy proxy;
    ScopedEnv proxyEnv("https_proxy", proxy.Url().c_str());
    const bool fetched = Fetch(secure.BaseUrl() + kPath);
    HttpClient::SetExtraCaFile("");
    EXPECT_TRUE(fetched) << proxy.Log();
    EXPECT_TRUE(proxy.Forwarded("CONNECT 127.0.0.1:" + std::to_string(secure.Port()))) << proxy.Log();
}

TEST_F(HttpProxyTest, UnusableProxyFailsInsteadOfGoingDirect)
{
    for (const char* value : {"socks5://127.0.0.1:1080", "https://127.0.0.1:3128", "http://"}) {
        SCOPED_TRACE(value);
        LogCapture log;
        ScopedEnv proxyEnv("http_proxy", value);
        HttpClient client;
        client.Request(server.BaseUrl() + kPath);
        EXPECT_FALSE(client.IsResponseOk());
        EXPECT_EQ(TransferStatus::ConnectionFailed, client.GetTransferStatus());
        EXPECT_TRUE(log.Contains("Unusable proxy in http_proxy")) << log.Text();
    }
}

// A password typed unencoded, holding "#", "/", "?" or "@": the proxy cannot be
// used, and no record, the one that says so included, shows the password.
TEST_F(HttpProxyTest, UnusableProxyWithAnUnencodedPasswordStaysOutOfTheLog)
{
    const struct
    {
        const char* value;
        const char* password;
    } cases[] = {
        {"http://user:pa#ss/w?rd@127.0.0.1:3128", "pa#ss/w?rd"},
        {"http://user:12/34@127.0.0.1:3128", "12/34"},
        {"user:se?cret@127.0.0.1:3128", "se?cret"},
        {"http://user:pa@ss/1@127.0.0.1:3128", "pa@ss/1"},
        {"socks5://user:s3#cret@127.0.0.1:1080", "s3#cret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        LogCapture log;
        ScopedEnv proxyEnv("http_proxy", c.value);
        HttpClient client;
        client.Request(server.BaseUrl() + kPath);
        EXPECT_EQ(TransferStatus::ConnectionFailed, client.GetTransferStatus());
        EXPECT_TRUE(log.Contains("Unusable proxy in http_proxy: ")) << log.Text();
        EXPECT_FALSE(log.Contains(c.password)) << log.Text();
    }
}

TEST(ProxySettingsTest, ProxyUrlParts)
{
    NoProxyEnvironment clean;
    ScopedEnv proxyEnv("http_proxy", "http://us%40er:p%3Ass@proxy.example.test:3128/");
    ProxyChoice choice = ProxyFor("http", "updates.example.test");
    EXPECT_TRUE(choice.useProxy && choice.usable);
    EXPECT_EQ("proxy.example.test", choice.host);
    EXPECT_EQ(3128, choice.port);
    EXPECT_EQ("us@er", choice.username);
    EXPECT_EQ("p:ss", choice.password);

    ScopedEnv bare("http_proxy", "proxy.example.test");
    choice = ProxyFor("http", "updates.example.test");
    EXPECT_EQ("proxy.example.test", choice.host);
    EXPECT_EQ(1080, choice.port); // curl's default
    EXPECT_TRUE(choice.username.empty());
}

TEST(ProxySettingsTest, NoProxyMatching)
{
    struct Case
    {
        const char* host;
        const char* noProxy;
        bool bypass;
    };
    const Case cases[] = {
        {"www.example.com", "example.com", true},  {"www.example.com", ".example.com", true},
        {"example.com", ".example.com", true},      {"EXAMPLE.com", "example.COM", true},
        {"badexample.com", "example.com", false},  {"example.com.evil", "example.com", false},
        {"127.0.0.1", "localhost, 127.0.0.1", true}, {"::1", "[::1]", true},
        {"anything", "*", true},                   {"host", "", false},
        {"host", ",,", false},                     {"host", "host:8080", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bypass, HostBypassesProxy(c.host, c.noProxy)) << c.host << " / " << c.noProxy;
}

} // namespace
