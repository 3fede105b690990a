// The product record: copies share the downloader, and the product dump.
#include "ManagerFixture.h"

#include "ProductInfo.h"

#include <algorithm>
#include <boost/filesystem/operations.hpp>

using namespace Telvora::UpdateManager;

namespace ManagerTests {
namespace {

TEST(ProductInfo, CopiesShareTheDownloaderAndAssignmentKeepsIt)
{
    ProductDescription description;
    description.sku = "alpha";
    description.name = "Alpha";
    ProductInfo record(description);
    ASSERT_TRUE(record.downloader);
    EXPECT_EQ(record.installer.GetStatus(), ProductStatus::Error) << "a default installer has not been computed";

    ProductInfo copy(record);
    EXPECT_EQ(copy.downloader, record.downloader);
    EXPECT_EQ(copy.downloader.use_count(), 2);

    ProductDescription newer = description;
    newer.latestVersion = "3.0";
    copy = newer; // the description part only
    EXPECT_EQ(copy.latestVersion, "3.0");
    EXPECT_EQ(copy.downloader, record.downloader);

    ProductInfo empty;
    EXPECT_FALSE(empty.downloader);
    empty = record;
    EXPECT_EQ(empty.downloader, record.downloader);
    EXPECT_EQ(empty.sku, "alpha");
}

TEST_F(ManagerTest, DumpOfTwoProductsIsSeventeenRecordsInSkuOrder)
{
    const std::string betaUrl = Publish({"beta", "2.0.0.0", "B&B.sh", "b"});
    const std::string alphaUrl = Publish({"alpha", "1.5", "Setup.sh", "a"});
    auto manager = MakeManager();
    manager->SetProducts({"beta", "alpha"});
    manager->RefreshAllProducts();

    TestSupport::LogCapture dump;
    manager->DumpProducts();
    // Only the dump's own channel: the downloaders' worker threads, started by the
    // refresh, may still be writing their start records to another one.
    std::vector<std::string> lines;
    for (const TestSupport::LogRecord& record : dump.Records()) {
        if (record.channel != "app")
            continue;
        EXPECT_EQ(record.severity, boost::log::trivial::info);
        lines.push_back(record.message);
    }
    const std::string setup = (Staging("alpha") / "Setup.sh").string();
    const std::string bAndB = (Staging("beta") / "B&&B.sh").string();
    const std::vector<std::string> expected = {
        "Local computed data:",
        "  Product alpha",
        "\tURL:            " + alphaUrl,
        "\tLatest Version: 1.5",
        "\tSKU:            alpha",
        "\tInstaller URL:           " + alphaUrl,
        "\tInstaller file:          \"" + setup + "\"",
        "\tInstaller status:        update needed",
        "\tLocal version: not_installed",
        "  Product beta",
        "\tURL:            " + betaUrl,
        "\tLatest Version: 2.0.0.0",
        "\tSKU:            beta",
        "\tInstaller URL:           " + betaUrl,
        "\tInstaller file:          \"" + bAndB + "\"",
        "\tInstaller status:        update needed",
        "\tLocal version: not_installed",
    };
    EXPECT_EQ(lines, expected);
}

// The dump's lines begin with a tab, and the log file keeps it: a reader that
// splits the file on tabs finds the dump's fields.
TEST_F(ManagerTest, DumpLinesKeepTheirTabsInTheLogFile)
{
    Publish({"tabbed", "2.0.0", "Tabbed.sh", "t"});
    auto manager = MakeManager();
    manager->SetProducts({"tabbed"});
    manager->RefreshAllProducts();

    std::vector<std::string> dump;
    for (boost::filesystem::directory_iterator it(ManagerLogFolder()), end; it != end; ++it) {
        for (const std::string& line : TestSupport::ReadLines(it->path())) {
            if (line.find("SKU:            tabbed") != std::string::npos ||
                line.find("Installer status:") != std::string::npos)
                dump.push_back(line.substr(line.find("<info> ") + 7));
        }
    }
    EXPECT_NE(std::find(dump.begin(), dump.end(), "\tSKU:            tabbed"), dump.end());
    EXPECT_NE(std::find(dump.begin(), dump.end(), "\tInstaller status:        update needed"), dump.end());
    for (const std::string& line : dump)
        EXPECT_EQ(line.rfind("\t", 0), 0u) << line;
}

TEST(ProductDump, UrlsAreWrittenWithoutPasswords)
{
    ProductInfo record;
    record.url = "http://user:secret@host/file.exe";
    record.installer.SetUrlAndPath(record.url, "/tmp/file.exe");
    for (const std::string& line : ProductDumpLines(record))
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

} // namespace
} // namespace ManagerTests
