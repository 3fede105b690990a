#pragma once
// The signed part of a release record and the one canonical text that the
// maker's Ed25519 signature covers (docs/release-signing.md). tools/publish-release
// builds the same text byte for byte.
#include <cstdint>
#include <string>

#include "ProductDescription.h"
#include "ReleaseCheck.h"

namespace Telvora {
namespace UpdateManager {

// First line of the signed text; a new layout gets a new line, so that no text
// of one layout can be read as another. A record with a staged rollout is
// signed in the second layout, which adds its percentage; one without keeps
// the first, so that releases signed before rollouts existed still pass.
extern const char* const kReleaseSignatureHeader;
extern const char* const kStagedReleaseSignatureHeader;

// The fields of one release that the signature binds together. The installer's
// URL and the display texts are not signed: the installer itself is bound by
// its SHA-256 and size, wherever it is fetched from.
struct SignedRelease
{
    std::string sku;
    std::string platform = "windows"; // the platform the release was asked for
    std::string version;
    uint64_t size = 0;
    std::string sha256;
    std::string md5;
    std::string platformMinVersion;
    std::string platformMaxVersion;
    std::string expires;
    std::string rolloutPercent; // empty: no staged rollout (the first layout)
    std::string signature; // base64; not part of the signed text
};

// The signed fields of a description read from the resources answer; the
// platform is "windows", the only one the update manager asks for.
SignedRelease SignedReleaseOf(const ProductDescription& description);

// Builds the canonical text of `release` into `text`. Hexadecimal digests are
// written in lower case. Returns Passed, or the check that makes the record
// unsignable: MalformedRecord (a control character in any field, which could
// forge a line, or a rollout percentage that is not a whole number from 0 to
// 100 as ParseRolloutPercent reads it), MalformedSha256 or MalformedMd5.
// `detail` then names the field.
ReleaseCheck CanonicalReleaseText(const SignedRelease& release, std::string& text, std::string& detail);

} // namespace UpdateManager
} // namespace Telvora
