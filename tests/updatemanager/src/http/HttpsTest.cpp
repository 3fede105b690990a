// "https:" URLs go over TLS and are accepted only from servers whose
// certificate verifies; there is no fallback to plain HTTP.
#include <gtest/gtest.h>

#include "http/HttpClient.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"
#include "support/ReleaseAnswer.h"
#include "support/TestCertificates.h"

using namespace Telvora::UpdateManager;
using namespace TestSupport;
using boost::log::trivial::severity_level;

namespace {

// The extra CA setting is process-wide: restore it after each test.
class ScopedExtraCa
{
public:
    explicit ScopedExtraCa(const std::string& path) { HttpClient::SetExtraCaFile(path); }
    ~ScopedExtraCa() { HttpClient::SetExtraCaFile(""); }
};

bool HasConnectionError(const LogCapture& log)
{
    for (const LogRecord& record : log.Records()) {
        if (record.channel == "internet" && record.severity == severity_level::error &&
            record.message.rfind("Connection to server error:", 0) == 0)
            return true;
    }
    return false;
}

class HttpsTest : public ::testing::Test
{
protected:
    HttpsTest() { WriteRelease(root.Path(), "SKU1", NoReleaseAnswer()); }

    TempDir root{"https-root"};
    TempDir keys{"https-keys"};
    const TestCertificates certificates = MakeTestCertificates(keys.Path(), "IP:127.0.0.1");
    NginxServer server{root.Path(), "", {certificates.serverCertificate, certificates.serverKey}};
    const std::string path = "/api/resources/soft/SKU1/windows/latest";
};

TEST_F(HttpsTest, TrustedServerAnswers)
{
    ScopedExtraCa ca(certificates.caCertificate.string());
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.Port());
    for (const char* scheme : {"https://", "HTTPS://"}) {
        SCOPED_TRACE(scheme);
        HttpClient client;
        boost::property_tree::ptree tree;
        ASSERT_TRUE(client.GetJson(std::string(scheme) + hostPort + path, tree));
        EXPECT_EQ("0", tree.get<std::string>("total"));
    }
}

TEST_F(HttpsTest, UntrustedCertificateIsAConnectionFailure)
{
    LogCapture log;
    HttpClient client;
    client.Request(server.BaseUrl() + path);
    EXPECT_FALSE(client.IsResponseOk());
    EXPECT_EQ(TransferStatus::ConnectionFailed, client.GetTransferStatus());
    EXPECT_TRUE(HasConnectionError(log)) << log.Text();
}

TEST_F(HttpsTest, CertificateForAnotherHostIsAConnectionFailure)
{
    TempDir otherKeys("https-other-keys");
    const TestCertificates elsewhere = MakeTestCertificates(otherKeys.Path(), "DNS:updates.example.test");
    NginxServer impostor(root.Path(), "", {elsewhere.serverCertificate, elsewhere.serverKey});
    ScopedExtraCa ca(elsewhere.caCertificate.string());

    LogCapture log;
    HttpClient client;
    boost::property_tree::ptree tree;
    EXPECT_FALSE(client.GetJson(impostor.BaseUrl() + path, tree));
    EXPECT_EQ(TransferStatus::ConnectionFailed, client.GetTransferStatus());
    EXPECT_TRUE(HasConnectionError(log)) << log.Text();
}

// One client moving between a TLS and a plain server uses the right one for each.
TEST_F(HttpsTest, SwitchesBetweenSecureAndPlainServers)
{
    ScopedExtraCa ca(certificates.caCertificate.string());
    NginxServer plain(root.Path());
    HttpClient client;
    boost::property_tree::ptree tree;
    EXPECT_TRUE(client.GetJson(server.BaseUrl() + path, tree));
    EXPECT_TRUE(client.GetJson(plain.BaseUrl() + path, tree));
    EXPECT_TRUE(client.GetJson(server.BaseUrl() + path, tree));
    // Plain HTTP to the TLS port is not silently upgraded or accepted.
    EXPECT_FALSE(client.GetJson("http://127.0.0.1:" + std::to_string(server.Port()) + path, tree));
}

} // namespace
