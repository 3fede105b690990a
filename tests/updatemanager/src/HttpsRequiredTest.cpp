// With HTTPS required, plain-HTTP resources hosts and installer URLs are
// refused before anything is asked of them.
#include "ManagerFixture.h"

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
    const Case cases[] = {{"required", true, Unknown}, {"not required", false, UpdateNeeded}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string refusal = "Refusing the resources host " + server->BaseUrl() + ": HTTPS is required";
        const int before = CountRecords(refusal);
        auto manager = MakeManager();
        manager->SetHttpsRequired(test.required);
        manager->SetProducts({"plain"});
        manager->RefreshProduct("plain");
        EXPECT_EQ(manager->GetProduct("plain").installer.GetStatus(), test.status);
        if (test.required)
            EXPECT_EQ(server->AccessLog().find(request), std::string::npos) << server->AccessLog();
        else
            EXPECT_TRUE(server->AccessLogHas(request)) << server->AccessLog();
        EXPECT_EQ(CountRecords(refusal) - before, test.required ? 1 : 0) << log.Text();
    }
}

TEST_F(ManagerTest, PlainHttpInstallerIsNotDownloadedWhenHttpsIsRequired)
{
    Publish({"plain", "2.0.0", "setup.sh", "#!/bin/sh\nexit 0\n"});
    auto manager = MakeManager();
    manager->SetProducts({"plain"});
    manager->RefreshProduct("plain");
    ASSERT_EQ(manager->GetProduct("plain").installer.GetStatus(), UpdateNeeded);
    manager->SetHttpsRequired(true);
    EXPECT_FALSE(manager->LaunchDownload("plain", true));
    EXPECT_EQ(manager->GetProduct("plain").installer.GetStatus(), DownloadFailed);
    EXPECT_TRUE(log.Contains("Refusing to download Product plain (plain): the installer URL is not HTTPS: "))
        << log.Text();
    manager.reset();
    EXPECT_EQ(server->AccessLog().find("/downloads/setup.sh"), std::string::npos) << server->AccessLog();
}

} // namespace
} // namespace ManagerTests
