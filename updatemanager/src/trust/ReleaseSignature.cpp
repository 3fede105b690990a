/*
 * Copies the signed fields out of a product description and turns them into the exact bytes a
 * signature is checked against. CanonicalReleaseText first refuses values that could break the
 * line layout, then normalizes the digests, and only then writes the text. Signer and verifier
 * must agree on each byte, so a change to a name, the order or a line ending makes existing
 * signatures fail.
 */
#include "trust/ReleaseSignature.h"

#include <utility>
#include <vector>

#include "rollout/Rollout.h"
#include "trust/LineValue.h"

namespace Telvora {
namespace UpdateManager {

const char* const kReleaseSignatureHeader = "telvora-release-signature-v1";
const char* const kStagedReleaseSignatureHeader = "telvora-release-signature-v2";

namespace {

// Exactly `length` hexadecimal digits of either case, returned in lower case.
bool LowerHex(const std::string& value, size_t length, std::string& lower)
{
    // With the length settled first, only the digits remain to be checked. On a bad digit `lower`
    // keeps the part already converted, so it may be used only after true.
    if (value.size() != length)
        return false;
    lower.clear();
    for (const char c : value) {
        if (c >= '0' && c <= '9')
            lower += c;
        else if (c >= 'a' && c <= 'f')
            lower += c;
        else if (c >= 'A' && c <= 'F')
            lower += static_cast<char>(c - 'A' + 'a');
        else
            return false;
    }
    return true;
}

} // namespace

SignedRelease SignedReleaseOf(const ProductDescription& description)
{
    // The platform is not copied from the description and keeps its default from SignedRelease.
    SignedRelease release;
    release.sku = description.sku;
    release.version = description.latestVersion;
    release.size = description.size;
    release.sha256 = description.sha256;
    release.md5 = description.checksum;
    release.platformMinVersion = description.platformMinVersion;
    release.platformMaxVersion = description.platformMaxVersion;
    release.expires = description.expires;
    release.rolloutPercent = description.rolloutPercent;
    release.signature = description.signature;
    return release;
}

ReleaseCheck CanonicalReleaseText(const SignedRelease& release, std::string& text, std::string& detail)
{
    // Both outputs are cleared first, so a refused record leaves an empty text and no detail from
    // an earlier call.
    text.clear();
    detail.clear();
    // The pointers refer to fields of `release` and the names serve only the error detail. Size is
    // a number, the rollout percentage has its own check below, and the signature is not part of
    // the text.
    const std::vector<std::pair<const char*, const std::string*>> texts = {
        {"sku", &release.sku},
        {"platform", &release.platform},
        {"version", &release.version},
        {"sha256", &release.sha256},
        {"md5", &release.md5},
        {"platform_min_version", &release.platformMinVersion},
        {"platform_max_version", &release.platformMaxVersion},
        {"expires", &release.expires},
    };
    for (const auto& [name, value] : texts) {
        if (!IsLineValue(*value)) {
            detail = std::string("a control character in ") + name;
            return ReleaseCheck::MalformedRecord;
        }
    }
    // Empty means no staged rollout and is accepted; "0" is not empty, so it counts as staged and
    // is signed.
    if (!release.rolloutPercent.empty() && !ParseRolloutPercent(release.rolloutPercent)) {
        detail = "rollout_percent is not a whole number from 0 to 100";
        return ReleaseCheck::MalformedRecord;
    }
    std::string sha256;
    if (!LowerHex(release.sha256, 64, sha256)) {
        detail = release.sha256.empty() ? "missing" : "not 64 hexadecimal digits";
        return ReleaseCheck::MalformedSha256;
    }
    std::string md5;
    // The MD5 is optional: when it is empty, `md5` stays empty and the line "md5=" is still
    // written, which keeps the layout fixed.
    if (!release.md5.empty() && !LowerHex(release.md5, 32, md5)) {
        detail = "not 32 hexadecimal digits";
        return ReleaseCheck::MalformedMd5;
    }

    // One "name=value" line per field, in this fixed order, each ending in a
    // line feed; the values are the record's bytes as they are.
    const bool staged = !release.rolloutPercent.empty();
    // The header and the last line depend on the same flag: a percentage of "25" gives the second
    // header and ends with "rollout_percent=25", an empty one gives the first header and ends with
    // the expiry line.
    text = std::string(staged ? kStagedReleaseSignatureHeader : kReleaseSignatureHeader) + "\n";
    text += "sku=" + release.sku + "\n";
    text += "platform=" + release.platform + "\n";
    text += "version=" + release.version + "\n";
    text += "size=" + std::to_string(release.size) + "\n";
    // The lower-case copy is written rather than the record's own text, so the case of the digits
    // does not affect the signature.
    text += "sha256=" + sha256 + "\n";
    text += "md5=" + md5 + "\n";
    text += "platform_min_version=" + release.platformMinVersion + "\n";
    text += "platform_max_version=" + release.platformMaxVersion + "\n";
    text += "expires=" + release.expires + "\n";
    if (staged)
        text += "rollout_percent=" + release.rolloutPercent + "\n";
    return ReleaseCheck::Passed;
}

} // namespace UpdateManager
} // namespace Telvora
