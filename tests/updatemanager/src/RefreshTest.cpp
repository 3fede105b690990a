// Product information refresh against a real resources server.
#include "ManagerFixture.h"

#include <boost/filesystem/operations.hpp>

#include "InstallerFileName.h"
#include "support/NginxServer.h"
#include "support/ReleaseAnswer.h"

namespace fs = boost::filesystem;
using namespace Telvora::UpdateManager;
using boost::log::trivial::error;
using boost::log::trivial::info;
using boost::log::trivial::warning;

namespace ManagerTests {
namespace {

// SetProducts alone is enough to give a SKU a record. With no local version found it reads
// "not_installed", and the published release then makes it "update needed". The refresh is
// finished when the call returns, so the results are read without pumping Update.
TEST_F(ManagerTest, RequestedSkuWithoutScannerIsNotInstalledAndNeedsAnUpdate)
{
    const std::string url = Publish({"alpha", "2.0.0.0", "Setup.sh", "#!/bin/sh\nexit 0\n"});
    auto manager = MakeManager();
    events.Listen(*manager);
    manager->SetProducts({"alpha"});
    manager->RefreshProduct("alpha");

    const ProductSnapshot product = manager->GetProduct("alpha");
    EXPECT_EQ(product.installedVersion, "not_installed");
    EXPECT_EQ(product.latestVersion, "2.0.0.0");
    EXPECT_EQ(product.status, ProductStatus::UpdateNeeded);
    EXPECT_EQ(product.installerUrl, url);
    // The path is already worked out by the refresh, although no download was launched.
    EXPECT_EQ(product.installerPath, Staging("alpha") / "Setup.sh");
    // The listener was attached before SetProducts, so these counts cover both calls together: one
    // product event and one list event in total.
    EXPECT_EQ(events.changed, std::vector<std::string>{"alpha"});
    EXPECT_EQ(events.listChanges, 1);
    EXPECT_TRUE(log.Has("app", info, "Local computed data:"));
    EXPECT_TRUE(log.Has("app", info, "\tSKU:            alpha"));
    EXPECT_TRUE(log.Has("app", info, "\tInstaller status:        update needed"));
    EXPECT_TRUE(log.Has("app", info, "\tLocal version: not_installed"));
    EXPECT_THROW(manager->GetProduct("beta"), std::out_of_range);
    EXPECT_EQ(manager->GetProductAt(0).sku, "alpha");
    EXPECT_EQ(manager->GetProductAt(0).installerPath, product.installerPath);
}

// Without SetProducts the refresh still runs through to its log output, but leaves no record
// behind. The list event comes even though the list stayed empty, so a listener can't take it as
// proof of a change.
TEST_F(ManagerTest, UnrequestedUnknownSkuGetsNoRecordButAListEvent)
{
    Publish({"alpha", "2.0.0.0", "Setup.sh", "x"});
    auto manager = MakeManager();
    events.Listen(*manager);
    manager->RefreshProduct("alpha");
    EXPECT_TRUE(manager->GetProducts().empty());
    EXPECT_EQ(events.listChanges, 1);
    EXPECT_TRUE(log.Has("app", info, "Local computed data:"));
}

// The manager is built directly, bypassing MakeManager, to point it at a local port that was just
// found free, so the connection fails. That failure ends the whole pass, unlike a bad answer for
// one SKU.
TEST_F(ManagerTest, UnreachableServerStopsAfterTheFirstSku)
{
    auto manager =
        std::make_unique<UpdateManager>("", "http://127.0.0.1:" + std::to_string(TestSupport::FindFreePort()));
    manager->SetProducts({"alpha", "beta"});
    manager->RefreshAllProducts();

    EXPECT_EQ(CountRecords("Could not connect to resources server."), 1);
    // The end of this message varies, so records are counted by their beginning: rfind with
    // position 0 matches only at the start of the text.
    int connectionErrors = 0;
    for (const TestSupport::LogRecord& record : log.Records())
        connectionErrors += record.message.rfind("Connection to server error:", 0) == 0 ? 1 : 0;
    EXPECT_EQ(connectionErrors, 1) << "only the first SKU is asked";
    // Both SKUs must keep their records, including the one that was not asked for. GetProduct
    // throws for an absent SKU, so the size is asserted first.
    ASSERT_EQ(manager->GetProducts().size(), 2u);
    EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::Unknown);
    EXPECT_EQ(manager->GetProduct("beta").status, ProductStatus::Unknown);
}

// Answers can fail at three stages, each with its own warning: no usable JSON at all, JSON without
// a usable resource, and a resource whose description is not accepted. Nothing is published for
// "missing", so it ends at the first stage together with "notjson".
TEST_F(ManagerTest, BadAnswersAreWarnedPerSkuAndTheRefreshGoesOn)
{
    Publish({"good", "2.0.0.0", "Setup.sh", "x"});
    TestSupport::WriteRelease(webRoot.Path(), "notjson", "{");
    TestSupport::WriteRelease(webRoot.Path(), "empty", TestSupport::NoReleaseAnswer());
    // This answer is well-formed and holds one resource, so it gets past the first two stages. Its
    // product_sku is "OTHER" where "other" was asked for.
    TestSupport::WriteRelease(webRoot.Path(), "other",
                              "{\"total\": 1, \"resources\": [{\"product_sku\": \"OTHER\", \"name\": \"n\", "
                              "\"permalink\": \"p\", \"version\": \"1.0\", \"resources_site_link\": \"s\"}]}");
    auto manager = MakeManager();
    // "%zz" is a percent sequence the URI parser refuses.
    manager->SetProducts({"bad%zz", "empty", "good", "missing", "notjson", "other"});
    manager->RefreshAllProducts();

    const std::string prefix = "Could not get product information for ";
    EXPECT_TRUE(log.Has("resource", warning, prefix + "bad%zz: invalid response (no response or invalid json format)"));
    EXPECT_TRUE(log.Has("resource", warning, prefix + "missing: invalid response (no response or invalid json format)"));
    EXPECT_TRUE(log.Has("resource", warning, prefix + "notjson: invalid response (no response or invalid json format)"));
    EXPECT_TRUE(log.Has("resource", warning, prefix + "empty: invalid resource data"));
    EXPECT_TRUE(log.Has("resource", warning, prefix + "other: invalid description data"));
    // The good SKU has failing ones on both sides of it in the list, and still gets its release.
    // The failing ones keep their records too, which makes six.
    EXPECT_EQ(manager->GetProduct("good").status, ProductStatus::UpdateNeeded);
    EXPECT_EQ(manager->GetProduct("other").status, ProductStatus::Unknown);
    EXPECT_EQ(manager->GetProducts().size(), 6u);
}

// The listener is attached only after the first refresh, so the events of that one are not
// counted. The repeat leaves the product as it was and raises no product event, but the list event
// still comes once per refresh.
TEST_F(ManagerTest, SecondRefreshWithAnUnchangedAnswerRaisesNoProductEvent)
{
    Publish({"alpha", "2.0.0.0", "Setup.sh", "x"});
    auto manager = MakeManager();
    manager->SetProducts({"alpha"});
    manager->RefreshProduct("alpha");
    events.Listen(*manager);
    manager->RefreshProduct("alpha");
    EXPECT_TRUE(events.changed.empty());
    EXPECT_EQ(events.listChanges, 1);
    EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::UpdateNeeded);
}

TEST_F(ManagerTest, ServerQueriesDisabledMakeNoRequest)
{
    Publish({"alpha", "2.0.0.0", "Setup.sh", "x"});
    auto manager = MakeManager();
    manager->SetServerQueriesEnabled(false);
    manager->SetProducts({"alpha"});
    manager->RefreshProduct("alpha");
    EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::Unknown);
    EXPECT_EQ(manager->GetProduct("alpha").latestVersion, "");
    // An empty latestVersion could also come from an answer that was ignored; the server's own log
    // shows that no request was made.
    EXPECT_EQ(server->AccessLog().find("/api/resources/"), std::string::npos);
}

// The minimum of 60000.0 is above any real system, so the release is known but can't be used here.
// Stopping at the first failed status check matters, because the silence tested afterwards means
// nothing for a product in another state.
TEST_F(ManagerTest, ReleaseOutsideThePlatformRangeIsUnsupportedAndLeftAlone)
{
    Release release{"alpha", "2.0.0.0", "Setup.sh", "x"};
    release.minOs = "60000.0";
    Publish(release);
    auto manager = MakeManager();
    manager->SetProducts({"alpha"});
    manager->RefreshProduct("alpha");
    ASSERT_EQ(manager->GetProduct("alpha").status, ProductStatus::UnsupportedPlatform);

    events.Listen(*manager);
    // The count is taken after the refresh, so it measures Update alone: three rounds must add no
    // log record and raise no product event.
    const size_t records = log.Records().size();
    for (int i = 0; i < 3; ++i)
        manager->Update();
    EXPECT_EQ(log.Records().size(), records);
    EXPECT_TRUE(events.changed.empty());
    EXPECT_FALSE(manager->LaunchDownload("alpha", false));
}

// This product is never requested, so its record exists only because the scanner finds its file.
// Once the file is gone neither reason is left, and the next full refresh removes the record.
TEST_F(ManagerTest, RefreshAllDropsAnUninstalledUnrequestedProduct)
{
    Publish({"beta", "2.0.0.0", "Setup.sh", "x"});
    const fs::path installed = home / "Beta" / "beta.exe";
    TestSupport::WriteFile(installed, "not a PE file");
    const fs::path definitions = home / "scanner.json";
    // The path is written with forward slashes, since a Windows backslash would be read as an
    // escape inside the JSON text.
    TestSupport::WriteFile(definitions, "{\"scanner\": [{\"name\": \"Beta\", \"sku\": \"beta\", \"rules\": "
                                        "[{\"file\": \"" + installed.generic_string() + "\"}]}]}");
    auto manager = MakeManager(definitions.string());
    manager->RefreshAllProducts();
    ASSERT_EQ(manager->GetProducts().count("beta"), 1u);
    EXPECT_EQ(manager->GetProduct("beta").installedVersion, "unknown");
    EXPECT_EQ(manager->GetProduct("beta").status, ProductStatus::Unknown);

    fs::remove(installed);
    manager->RefreshAllProducts();
    EXPECT_EQ(manager->GetProducts().count("beta"), 0u);
}

TEST_F(ManagerTest, InstallerFileNameIsTakenFromTheLastUrlSegment)
{
    // The segment is used exactly as written: "%20" is not decoded and the query "?x=1" remains
    // part of the name.
    EXPECT_EQ(InstallerPathFor("alpha", "http://h/files/App%20Setup.exe?x=1"),
              Staging("alpha") / "App%20Setup.exe?x=1");
    // An empty name, the two dot entries, a backslash and a control character all give an empty
    // path, as does an empty URL.
    const char* hostile[] = {"http://h/files/", "http://h/files/..", "http://h/files/.", "http://h/a\\..\\..\\evil.exe",
                             "http://h/a\tb.exe", ""};
    for (const char* url : hostile)
        EXPECT_TRUE(InstallerPathFor("alpha", url).empty()) << url;
    // A SKU names a folder of its own only when it is a plain name: otherwise
    // there is no folder to download to.
    for (const char* sku : {"..", ".", "a/b", "../alpha", ""})
        EXPECT_TRUE(InstallerPathFor(sku, "http://h/files/Setup.exe").parent_path().empty()) << sku;
}

TEST_F(ManagerTest, HostileInstallerFileNameIsNeverDownloaded)
{
    Release release{"alpha", "2.0.0.0", "evil.sh", "#!/bin/sh\n"};
    // Only the link is replaced, before publishing, so the refresh gets a complete release but no
    // file name from which to build an installer path.
    release.permalink = server->BaseUrl() + "/downloads/..";
    Publish(release);
    // Made by the fixture where the system hands out only existing folders (Windows).
    const bool downloadsExisted = fs::exists(Downloads());
    auto manager = MakeManager();
    manager->SetProducts({"alpha"});
    manager->RefreshProduct("alpha");
    EXPECT_TRUE(manager->GetProduct("alpha").installerPath.empty());
    // The launch is refused on the spot and leaves the product in DownloadFailed, without waiting
    // for an Update. The checks below confirm that it stopped before creating a folder or
    // contacting the server.
    EXPECT_FALSE(manager->LaunchDownload("alpha", true));
    EXPECT_EQ(manager->GetProduct("alpha").status, ProductStatus::DownloadFailed);
    EXPECT_TRUE(log.Contains("does not end in a plain file name"));
    EXPECT_EQ(fs::exists(Downloads()), downloadsExisted) << "the Downloads folder was made";
    if (downloadsExisted) {
        EXPECT_TRUE(fs::is_empty(Downloads()));
    }
    EXPECT_FALSE(fs::exists(Staging("alpha"))) << "the staging folder was made";
    EXPECT_EQ(server->AccessLog().find("/downloads/"), std::string::npos);
}

} // namespace
} // namespace ManagerTests
