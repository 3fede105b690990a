#pragma once
// Decides whether a release record from the resources answer may be used: it
// must be signed by one of the maker's trusted Ed25519 keys, not expired nor
// valid for more than 366 days more, and not older than the version of the
// product already installed.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "trust/Ed25519PublicKey.h"
#include "trust/InstalledVersions.h"
#include "trust/ReleaseSignature.h"
#include "trust/ReleaseVerdict.h"

namespace Telvora {
namespace UpdateManager {

class ReleaseVerifier
{
public:
    // `trustedKeys`: zero or more keys, each the strict base64 of the 32 raw
    // bytes of an Ed25519 public key; a record signed by any of them is
    // trusted (so a maker can roll over to a new key). `installed` is asked
    // for the rollback check. Throws std::invalid_argument naming the position
    // (1-based) of a key that is not such a text; the key itself is never shown.
    ReleaseVerifier(const std::vector<std::string>& trustedKeys, std::shared_ptr<const InstalledVersions> installed);

    // Whether any key is configured, or release keys are to come from a keys
    // document (root keys are built in). Without either no record can pass,
    // and the caller keeps to unsigned releases.
    bool HasKeys() const { return !keys.empty() || expectsListedKeys; }

    // Root keys are built in: releases are signed even when no release key is,
    // and the keys document's release keys are given to Verify.
    void ExpectListedKeys() { expectsListedKeys = true; }

    // Checks one record at the time `now`, in this order: signature present,
    // fields well formed (no control character, sha256, md5, expiry), signature
    // strictly base64 of 64 bytes, made by a trusted key over the canonical
    // text, not expired (expired from the expiry instant on), its expiry at
    // most 366 days after `now` (exactly 366 days passes), and its version not
    // below the installed one (an equal version passes).
    ReleaseVerdict Verify(const SignedRelease& release, std::chrono::system_clock::time_point now) const;
    // The same, trusting besides the configured keys `listedKeys`, the release
    // keys of the current keys document (strict base64; one that is not a key
    // is passed over). A record they signed has `listedKey` set in its verdict.
    // A record that no trusted key signed but one of `revokedKeys` did (keys
    // that earlier keys documents listed) fails RevokedKey instead of NoTrustedKey.
    ReleaseVerdict Verify(const SignedRelease& release, std::chrono::system_clock::time_point now,
                          const std::vector<std::string>& listedKeys,
                          const std::vector<std::string>& revokedKeys = {}) const;

private:
    std::vector<Ed25519PublicKey> keys;
    bool expectsListedKeys = false;
    std::shared_ptr<const InstalledVersions> installed;
};

} // namespace UpdateManager
} // namespace Telvora
