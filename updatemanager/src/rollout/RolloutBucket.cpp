/*
 * Gives the installation one lasting random number by keeping it in a small text file. Value()
 * loads the file, and when that yields nothing it draws a number, writes it and loads again, so
 * the number handed out is one read back from disk. The outcome, even a failure, is remembered for
 * the object's life.
 */
#include "rollout/RolloutBucket.h"

#include <random>
#include <string>

#include "UpdateManagerLog.h"
#include "common/KnownFolders.h"
#include "common/PathText.h"
#include "common/QuotedPath.h"
#include "trust/StateFile.h"

namespace fs = boost::filesystem;

namespace Telvora {
namespace UpdateManager {
namespace {

const char* const kRolloutBucketHeader = "telvora-rollout-bucket-v1";
// A well-formed file is far smaller: 26 bytes of header line and 24 of bucket line, 50 in all.
constexpr size_t kMaxFileSize = 256;

// Fills the text from its last digit backwards, lowest four bits first, so leading zeros stay:
// 0x2a becomes "000000000000002a".
std::string HexOf(uint64_t value)
{
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (size_t i = 16; i-- > 0; value >>= 4)
        text[i] = digits[value & 0xf];
    return text;
}

// The length and digit checks come first because stoull alone would accept blanks, a sign or "0x",
// and throws on text without digits. Sixteen hex digits cannot overflow 64 bits.
std::optional<uint64_t> FromHex(const std::string& text)
{
    if (text.size() != 16 || text.find_first_not_of("0123456789abcdef") != std::string::npos)
        return std::nullopt;
    return static_cast<uint64_t>(std::stoull(text, nullptr, 16));
}

uint64_t Draw()
{
    std::random_device source;
    const uint64_t high = source();
    return (high << 32) ^ static_cast<uint64_t>(source());
}

} // namespace

fs::path RolloutBucket::DefaultFile() { return StateFilePath("rollout-bucket.txt"); }

RolloutBucket::RolloutBucket(fs::path file) : file(std::move(file)) {}

std::optional<uint64_t> RolloutBucket::Value()
{
    if (tried)
        return value;
    tried = true;
    value = Load();
    if (value)
        return value;
    // Read back what was kept: of two runs drawing at once, both go on with
    // the bucket that stayed.
    if (Keep(Draw()))
        value = Load();
    return value;
}

std::optional<uint64_t> RolloutBucket::Load() const
{
    if (file.empty())
        return std::nullopt;
    std::string contents;
    if (!ReadStateFileOrWarn(file, kMaxFileSize, contents, "Rollout bucket", "a new one is drawn"))
        return std::nullopt;
    size_t pos = contents.find('\n');
    std::string bucket;
    // The checks run left to right: a missing newline has to be caught before ++pos, which would
    // wrap npos to 0. Text left after the bucket line also counts as damage.
    if (pos == std::string::npos || contents.compare(0, pos, kRolloutBucketHeader) != 0 ||
        !TakeStateLine(contents, ++pos, "bucket", bucket) || pos != contents.size() || !FromHex(bucket)) {
        UM_LOG(resources, warning) << "Rollout bucket: damaged: " << QuotedPath(file) << "; a new one is drawn";
        return std::nullopt;
    }
    return FromHex(bucket);
}

bool RolloutBucket::Keep(uint64_t bucket) const
{
    std::string problem;
    if (file.empty())
        problem = "no state folder";
    else if (WriteStateFile(file, std::string(kRolloutBucketHeader) + "\nbucket=" + HexOf(bucket) + "\n", problem))
        return true;
    UM_LOG(resources, warning) << "Cannot keep the rollout bucket in " << QuotedPath(file) << " (" << problem
                               << "): staged releases are not offered";
    return false;
}

} // namespace UpdateManager
} // namespace Telvora
