// Staged rollouts: the one form of a percentage the record may carry, which
// buckets a percentage reaches (none at 0, all at 100, more as it rises), and
// the bucket itself, kept so that every run of an installation decides alike.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rollout/Rollout.h"
#include "rollout/RolloutBucket.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace Telvora::UpdateManager;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;
namespace fs = boost::filesystem;

namespace {

TEST(RolloutTest, OnlyWholePercentagesInTheirOneFormAreRead)
{
    const struct
    {
        const char* text;
        std::optional<unsigned> percent;
    } cases[] = {
        {"0", 0u},   {"1", 1u},      {"10", 10u},    {"99", 99u},   {"100", 100u},
        {"", {}},    {"101", {}},    {"1000", {}},   {"07", {}},    {"00", {}},
        {"-1", {}},  {"+5", {}},     {" 5", {}},     {"5 ", {}},    {"5.0", {}},
        {"1e2", {}}, {"ten", {}},    {"99999999999999999999", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseRolloutPercent(c.text), c.percent) << "\"" << c.text << "\"";
}

TEST(RolloutTest, APercentageReachesThatShareOfBucketsAndGrowsWithIt)
{
    const uint64_t kTop = UINT64_MAX;
    const struct
    {
        uint64_t bucket;
        unsigned percent;
        bool offered;
    } cases[] = {
        {0, 0, false},          {kTop, 0, false},       {0, 100, true},  {kTop, 100, true},
        {0, 1, true},           {kTop, 99, false},
        // 0x19999999... is just below a tenth of the range, 0x1a... just above.
        {0x1999999900000000ull, 10, true},             {0x1a00000000000000ull, 10, false},
        {0x7fffffffffffffffull, 50, true},             {0x8000000000000000ull, 50, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RolloutOffers(c.bucket, c.percent), c.offered) << std::hex << c.bucket << " at " << std::dec << c.percent;

    // Raising the percentage never takes a release from a bucket it reached.
    for (uint64_t bucket = 0x0123456789abcdefull, n = 0; n < 64; ++n, bucket = bucket * 6364136223846793005ull + 1) {
        bool before = false;
        for (unsigned percent = 0; percent <= 100; ++percent) {
            const bool now = RolloutOffers(bucket, percent);
            EXPECT_TRUE(now || !before) << std::hex << bucket << " lost at " << std::dec << percent;
            before = now;
        }
    }
}

class RolloutBucketTest : public ::testing::Test
{
protected:
    TempDir folder{"rollout-bucket"};
    fs::path file = folder / "state" / "rollout-bucket.txt";
    TestSupport::LogCapture log;
};

// Drawn once: every later run (another object on the same file) has the same
// bucket, and two installations almost surely have different ones.
TEST_F(RolloutBucketTest, IsDrawnOnceAndKeptAcrossRuns)
{
    const std::optional<uint64_t> first = RolloutBucket(file).Value();
    ASSERT_TRUE(first);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(RolloutBucket(file).Value(), first);
    EXPECT_EQ(RolloutBucket(file).Value(), first);

    TempDir other{"rollout-bucket-other"};
    EXPECT_NE(RolloutBucket(other / "state" / "rollout-bucket.txt").Value(), first);
}

// A damaged file is not obeyed: a new bucket is drawn and kept in its place,
// with one warning. The bucket kept is the one read back.
TEST_F(RolloutBucketTest, ADamagedBucketIsDrawnAgain)
{
    const std::optional<uint64_t> kept = RolloutBucket(file).Value();
    ASSERT_TRUE(kept);
    const std::string good = ReadFile(file);
    const std::vector<std::string> damaged = {
        "",
        "telvora-rollout-bucket-v2\nbucket=0000000000000001\n",
        "telvora-rollout-bucket-v1\nbucket=00000000000001\n",
        "telvora-rollout-bucket-v1\nbucket=000000000000000G\n",
        "telvora-rollout-bucket-v1\nbucket=0000000000000001",
        "telvora-rollout-bucket-v1\nbucket=0000000000000001\nmore\n",
    };
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text);
        WriteFile(file, text);
        const std::optional<uint64_t> drawn = RolloutBucket(file).Value();
        ASSERT_TRUE(drawn);
        EXPECT_NE(*drawn, 1u);
        EXPECT_EQ(RolloutBucket(file).Value(), drawn);
        EXPECT_TRUE(log.Contains("Rollout bucket: damaged")) << log.Text();
    }
    // A well-formed file is taken as it is.
    WriteFile(file, good);
    EXPECT_EQ(RolloutBucket(file).Value(), kept);
}

// Without a folder to keep it in there is no bucket (a new one on every run
// would put the installation inside every share in time), said once.
TEST_F(RolloutBucketTest, WithoutAFolderThereIsNoBucket)
{
    RolloutBucket bucket{fs::path()};
    EXPECT_FALSE(bucket.Value());
    EXPECT_FALSE(bucket.Value());
    EXPECT_EQ(log.Count("staged releases are not offered"), 1u) << log.Text();
}

} // namespace
