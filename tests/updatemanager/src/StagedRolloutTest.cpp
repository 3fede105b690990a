// Staged rollouts through the update manager against nginx: a release staged
// to P % is offered to this installation only when its bucket is in the
// lowest P % of the range; otherwise the product is up to date for now, the
// installer is never fetched, and later runs decide alike.
#include "ManagerFixture.h"

#include <boost/filesystem/operations.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "rollout/Rollout.h"
#include "rollout/RolloutBucket.h"

namespace fs = boost::filesystem;
using namespace Telvora::UpdateManager;

namespace ManagerTests {
namespace {

class StagedRolloutTest : public ManagerTest
{
protected:
    // Publishes release `version` of "staged" to `percent` % of installations.
    void PublishStaged(const std::string& version, unsigned percent)
    {
        Release release("staged", version, "staged-" + version + ".sh", "#!/bin/sh\nexit 0\n");
        release.rolloutPercent = std::to_string(percent);
        Publish(release);
    }

    std::unique_ptr<UpdateManager> RefreshedManager()
    {
        auto manager = MakeManager();
        manager->SetProducts({"staged"});
        manager->RefreshProduct("staged");
        return manager;
    }

    bool InstallerRequested() const { return server->AccessLog().find("GET /downloads/staged-") != std::string::npos; }
};

TEST_F(StagedRolloutTest, AReleaseReachesTheInstallationsUnderItsPercentage)
{
    // This installation's bucket, as the manager will find it kept: the
    // largest percentage that does not reach it yet is `below`.
    const fs::path bucketFile = RolloutBucket::DefaultFile();
    const std::optional<uint64_t> keptBucket = RolloutBucket(bucketFile).Value();
    ASSERT_TRUE(keptBucket);
    const uint64_t bucket = *keptBucket;
    unsigned below = 0;
    while (below < 100 && !RolloutOffers(bucket, below + 1))
        ++below;
    const std::string kept = TestSupport::ReadFile(bucketFile);

    const struct
    {
        unsigned percent;
        bool offered;
    } cases[] = {{0, false}, {below, false}, {below + 1, true}, {100, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        const std::string record = "Release 2.0.0 of staged is staged to " + std::to_string(c.percent) +
                                   "% of installations and not yet offered here: up to date for now";
        const int earlier = CountRecords(record);
        PublishStaged("2.0.0", c.percent);
        auto manager = RefreshedManager();
        const ProductSnapshot product = manager->GetProduct("staged");
        EXPECT_EQ(product.staged, !c.offered);
        if (c.offered) {
            EXPECT_EQ(product.status, ProductStatus::UpdateNeeded);
            EXPECT_EQ(product.latestVersion, "2.0.0");
            continue;
        }
        // Up to date for now, said once, and nothing of the release is fetched.
        EXPECT_EQ(product.status, ProductStatus::UpToDate);
        EXPECT_EQ(product.latestVersion, "");
        EXPECT_EQ(CountRecords(record) - earlier, 1) << log.Text();
        EXPECT_FALSE(manager->LaunchDownload("staged", true));
    }
    EXPECT_FALSE(InstallerRequested()) << server->AccessLog();
    // Every run read the same bucket.
    EXPECT_EQ(TestSupport::ReadFile(bucketFile), kept);
}

// Halting: a release offered and being fetched here is not pulled from under
// its download, but once the percentage is 0 the next refresh no longer
// offers it; an installation that has the release installed stays up to date.
TEST_F(StagedRolloutTest, LoweringToZeroHaltsItForThoseNotYetUpdated)
{
    PublishStaged("2.0.0", 100);
    auto manager = RefreshedManager();
    ASSERT_EQ(manager->GetProduct("staged").status, ProductStatus::UpdateNeeded);

    PublishStaged("2.0.0", 0);
    manager->RefreshProduct("staged");
    EXPECT_TRUE(manager->GetProduct("staged").staged);
    EXPECT_EQ(manager->GetProduct("staged").status, ProductStatus::UpToDate);

    manager->SetInstalledVersion("staged", "2.0.0");
    const ProductSnapshot installed = manager->GetProduct("staged");
    EXPECT_EQ(installed.status, ProductStatus::UpToDate);
    EXPECT_EQ(installed.installedVersion, "2.0.0");
}

// An installation that cannot keep its bucket has no place in any share: a
// staged release is not offered on any run (a bucket drawn anew each run
// would let every installation in sooner or later); a release at 100 % needs
// no bucket.
TEST_F(StagedRolloutTest, WithoutAKeptBucketAStagedReleaseIsNotOffered)
{
    // A folder where the bucket's file would be: nothing can be kept there.
    fs::create_directories(RolloutBucket::DefaultFile());
    const struct
    {
        unsigned percent;
        bool offered;
    } cases[] = {{99, false}, {99, false}, {99, false}, {100, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        PublishStaged("2.0.0", c.percent);
        auto manager = RefreshedManager();
        EXPECT_EQ(manager->GetProduct("staged").staged, !c.offered);
        EXPECT_EQ(manager->GetProduct("staged").status, c.offered ? ProductStatus::UpdateNeeded : ProductStatus::UpToDate);
    }
    EXPECT_TRUE(log.Contains("): staged releases are not offered")) << log.Text();
    EXPECT_FALSE(InstallerRequested()) << server->AccessLog();
}

// A percentage that is not a whole number from 0 to 100 is no release to take.
TEST_F(StagedRolloutTest, AMalformedPercentageIsRefused)
{
    for (const char* percent : {"101", "-1", "\"fifty\"", "12.5"}) {
        SCOPED_TRACE(percent);
        Release release("staged", "2.0.0", "staged-2.0.0.sh", "#!/bin/sh\nexit 0\n");
        release.rolloutPercent = percent;
        Publish(release);
        auto manager = RefreshedManager();
        EXPECT_EQ(manager->GetProduct("staged").latestVersion, "");
        EXPECT_FALSE(manager->GetProduct("staged").staged);
        EXPECT_TRUE(log.Contains("rollout_percent is not a whole number from 0 to 100")) << log.Text();
    }
}

} // namespace
} // namespace ManagerTests
