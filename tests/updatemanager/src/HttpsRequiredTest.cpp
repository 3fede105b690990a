// With HTTPS required, plain-HTTP resources hosts and installer URLs are
// refused before anything is asked of them.
#include "ManagerFixture.h"

#include "http/HttpClient.h"
#include "support/TestCertificates.h"

using namespace Telvora::UpdateManager;

namespace ManagerTests {
namespace {

TEST_F(ManagerTest, PlainHttpResourcesHostIsRefusedWhenHttpsIsRequired)
{
    Publish({"plain", "2.0.0", "setup.sh", "#!/bin/sh\nexit 0\n"});
    const std::string request = "/api/resources/soft/plain/";
    struct Case
    {
        const char* name;
        bool required;
        ProductStatus status;
    };
    // Required first: nothing may reach the server's log before the second case.
    const Case cases[] = {{"required", true, ProductStatus::Unknown}, {"not required", false, ProductStatus::UpdateNeeded}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string refusal = "Refusing the resources host " + server->BaseUrl() + ": HTTPS is required";
        // The log is shared by both cases, so the refusals are counted as a difference from here.
        const int before = CountRecords(refusal);
        auto manager = MakeManager();
        // Set before the refresh, since the refresh is what contacts the host.
        manager->SetHttpsRequired(test.required);
        manager->SetProducts({"plain"});
        manager->RefreshProduct("plain");
        EXPECT_EQ(manager->GetProduct("plain").status, test.status);
        if (test.required)
            EXPECT_EQ(server->AccessLog().find(request), std::string::npos) << server->AccessLog();
        else
            EXPECT_TRUE(server->AccessLogHas(request)) << server->AccessLog();
        // One refresh logs one refusal; the second case must add none to the first one's.
        EXPECT_EQ(CountRecords(refusal) - before, test.required ? 1 : 0) << log.Text();
    }
}

TEST_F(ManagerTest, PlainHttpInstallerIsNotDownloadedWhenHttpsIsRequired)
{
    Publish({"plain", "2.0.0", "setup.sh", "#!/bin/sh\nexit 0\n"});
    auto manager = MakeManager();
    manager->SetProducts({"plain"});
    manager->RefreshProduct("plain");
    ASSERT_EQ(manager->GetProduct("plain").status, ProductStatus::UpdateNeeded);
    // Switched on only after the refresh: the product already holds a plain HTTP URL, so the
    // launch itself has to refuse it.
    manager->SetHttpsRequired(true);
    EXPECT_FALSE(manager->LaunchDownload("plain", true));
    // The failure is set within the launch call, as no periodic step runs in between.
    EXPECT_EQ(manager->GetProduct("plain").status, ProductStatus::DownloadFailed);
    EXPECT_TRUE(log.Contains("Refusing to download Product plain (plain): the installer URL is not HTTPS: "))
        << log.Text();
    // The manager goes first, so the access log is read after its end.
    manager.reset();
    EXPECT_EQ(server->AccessLog().find("/downloads/setup.sh"), std::string::npos) << server->AccessLog();
}

// An HTTPS resources host is asked, but an answer that sends the installer
// over plain HTTP is refused as a whole, before the installer is asked for.
TEST_F(ManagerTest, HttpsHostNamingAPlainHttpInstallerIsRefused)
{
    const std::string url = Publish({"mixed", "2.0.0", "setup.sh", "#!/bin/sh\nexit 0\n"});
    ASSERT_EQ(url.rfind("http://", 0), 0u);
    TestSupport::TempDir keys{"https-keys"};
    const TestSupport::TestCertificates certificates = TestSupport::MakeTestCertificates(keys.Path(), "IP:127.0.0.1");
    TestSupport::NginxServer secure(webRoot.Path(), "", {certificates.serverCertificate, certificates.serverKey});
    HttpClient::SetExtraCaFile(certificates.caCertificate.string());
    // The extra CA file is a static setting that outlives this test's manager. The destructor sets
    // it back even when an ASSERT returns early, and before the server and key folder declared
    // above are destroyed.
    struct RestoreCa
    {
        ~RestoreCa() { HttpClient::SetExtraCaFile(""); }
    } restore;

    // Built directly because the resources host must be the HTTPS server here, not the fixture's
    // plain one.
    auto manager = std::make_unique<UpdateManager>("", secure.BaseUrl());
    manager->SetHttpsRequired(true);
    manager->SetProducts({"mixed"});
    manager->RefreshProduct("mixed");
    // Proves that the host was asked, so the refusal below comes from the content of its answer.
    EXPECT_TRUE(secure.AccessLogHas("/api/resources/soft/mixed/windows/latest")) << secure.AccessLog();
    // Unknown, not UpdateNeeded: the refused release leaves no trace in the product's status.
    EXPECT_EQ(manager->GetProduct("mixed").status, ProductStatus::Unknown);
    EXPECT_EQ(CountRecords("Refusing the release of mixed: its installer URL is not HTTPS: " + url), 1) << log.Text();
    EXPECT_FALSE(manager->LaunchDownload("mixed", true));
    manager.reset();
    // Looks in the plain server's log, because that is where the refused URL points.
    EXPECT_EQ(server->AccessLog().find("/downloads/setup.sh"), std::string::npos) << server->AccessLog();
}

} // namespace
} // namespace ManagerTests
