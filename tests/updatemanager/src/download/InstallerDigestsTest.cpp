/*
 * Checks how CompareInstallerDigests sets the size, MD5 and SHA-256 computed for an installer
 * against the expected ones. One loop runs a table whose rows give both sides and the differences
 * that must come out. A value counts only when the expected side names it, with a size above zero
 * or a digest that is not empty. Digests must agree over their full length, ASCII letter case
 * aside, and First names the earliest difference in the order size, MD5, SHA-256.
 */
#include <gtest/gtest.h>

#include <string>

#include "download/InstallerDigests.h"

using Telvora::UpdateManager::CompareInstallerDigests;
using Telvora::UpdateManager::DigestMismatch;
using Telvora::UpdateManager::InstallerDigests;

namespace {

const std::string kMd5 = "9e107d9d372bb6826bd81d3542a419d6";
const std::string kMd5Upper = "9E107D9D372BB6826BD81D3542A419D6";
// Only the last digit differs from kMd5, so a comparison that stops early would miss it.
const std::string kOtherMd5 = "9e107d9d372bb6826bd81d3542a419d7";
const std::string kSha256 = "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592";
// The digits of kSha256 with capitals near both ends, so that one text mixes both cases.
const std::string kSha256Mixed = "D7A8FBB307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9E592";
// Only the first digit differs from kSha256.
const std::string kOtherSha256 = "e7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592";

} // namespace

TEST(InstallerDigests, ComparesWhatTheExpectedSideNames)
{
    using Value = DigestMismatch::Value;
    // The rows with 31 and 33 MD5 digits fail a comparison that looks only at the length both
    // texts have in common.
    const struct
    {
        const char* name;
        // A size of -1 means that it could not be read: against an expected 100 it is a
        // difference, not a value left out.
        InstallerDigests computed;
        // A size of 0 or below and an empty digest ask for nothing, so {0, "", ""} accepts
        // whatever was computed.
        InstallerDigests expected;
        bool size;
        bool md5;
        bool sha256;
        Value first;
    } cases[] = {
        {"all equal", {100, kMd5, kSha256}, {100, kMd5, kSha256}, false, false, false, Value::None},
        {"hex case ignored", {100, kMd5Upper, kSha256Mixed}, {100, kMd5, kSha256}, false, false, false, Value::None},
        {"hex case ignored, expected upper", {100, kMd5, kSha256}, {100, kMd5Upper, kSha256Mixed}, false, false,
         false, Value::None},
        {"size differs", {99, kMd5, kSha256}, {100, kMd5, kSha256}, true, false, false, Value::Size},
        {"unreadable size", {-1, kMd5, kSha256}, {100, kMd5, kSha256}, true, false, false, Value::Size},
        {"unknown size not compared", {99, kMd5, kSha256}, {0, kMd5, kSha256}, false, false, false, Value::None},
        {"negative expected size not compared", {-1, kMd5, kSha256}, {-1, kMd5, kSha256}, false, false, false,
         Value::None},
        {"md5 differs", {100, kOtherMd5, kSha256}, {100, kMd5, kSha256}, false, true, false, Value::Md5},
        {"md5 missing", {100, "", kSha256}, {100, kMd5, kSha256}, false, true, false, Value::Md5},
        {"md5 prefix only", {100, kMd5.substr(0, 31), kSha256}, {100, kMd5, kSha256}, false, true, false,
         Value::Md5},
        {"md5 longer", {100, kMd5 + "0", kSha256}, {100, kMd5, kSha256}, false, true, false, Value::Md5},
        {"no md5 expected", {100, kOtherMd5, kSha256}, {100, "", kSha256}, false, false, false, Value::None},
        {"sha256 differs", {100, kMd5, kOtherSha256}, {100, kMd5, kSha256}, false, false, true, Value::Sha256},
        {"sha256 missing", {100, kMd5, ""}, {100, kMd5, kSha256}, false, false, true, Value::Sha256},
        {"unsigned release", {100, kMd5, kOtherSha256}, {100, kMd5, ""}, false, false, false, Value::None},
        // 0x5B and 0x7B differ by the case bit but are no letters.
        {"no letters folded", {100, "[", kSha256}, {100, "{", kSha256}, false, true, false, Value::Md5},
        // é and É: letters outside ASCII are compared as they are.
        {"ASCII only", {100, "\xc3\xa9", kSha256}, {100, "\xc3\x89", kSha256}, false, true, false, Value::Md5},
        {"md5 and sha256 differ", {100, kOtherMd5, kOtherSha256}, {100, kMd5, kSha256}, false, true, true,
         Value::Md5},
        {"everything differs", {1, kOtherMd5, kOtherSha256}, {100, kMd5, kSha256}, true, true, true, Value::Size},
        {"size and sha256 differ", {1, kMd5, kOtherSha256}, {100, kMd5, kSha256}, true, false, true, Value::Size},
        {"nothing expected", {1, kOtherMd5, kOtherSha256}, {0, "", ""}, false, false, false, Value::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DigestMismatch mismatch = CompareInstallerDigests(c.computed, c.expected);
        EXPECT_EQ(mismatch.size, c.size);
        EXPECT_EQ(mismatch.md5, c.md5);
        EXPECT_EQ(mismatch.sha256, c.sha256);
        EXPECT_EQ(mismatch.Any(), c.size || c.md5 || c.sha256);
        // One value is picked even when several differ: MD5 and SHA-256 both wrong give Md5, size
        // and SHA-256 both wrong give Size, and no difference gives None.
        EXPECT_EQ(mismatch.First(), c.first);
    }
}
