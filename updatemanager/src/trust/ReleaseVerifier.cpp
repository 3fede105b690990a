/*
 * Checks a release record in stages, from its form through its signature to its dates and version,
 * and stops at the first failure. The constructor decodes the configured keys once; listed and
 * revoked keys arrive as text with each call to Verify and are decoded there. The signature is
 * tested against the text built by CanonicalReleaseText, first with configured keys, then with
 * listed ones, and with revoked ones only to explain a refusal. Verify changes no member.
 */
#include "trust/ReleaseVerifier.h"

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "VersionNumber.h"
#include "trust/RepeatedKey.h"
#include "trust/StrictBase64.h"
#include "trust/UtcTimestamp.h"

namespace Telvora {
namespace UpdateManager {
namespace {

// The longest a signed record may stay valid, a year with its leap day: a
// leaked or superseded record stops passing within that time whatever expiry
// its maker wrote.
constexpr int64_t kMaxValiditySeconds = 366 * 24 * 60 * 60;

// The key position and origin keep their defaults in a failed verdict and mean nothing there.
ReleaseVerdict Fail(ReleaseCheck check, std::string detail)
{
    ReleaseVerdict verdict;
    verdict.check = check;
    verdict.detail = std::move(detail);
    return verdict;
}

} // namespace

ReleaseVerifier::ReleaseVerifier(const std::vector<std::string>& trustedKeys,
                                 std::shared_ptr<const InstalledVersions> installed)
    : installed(std::move(installed))
{
    for (size_t i = 0; i < trustedKeys.size(); ++i) {
        std::optional<Ed25519PublicKey> key = Ed25519PublicKey::FromBase64(trustedKeys[i]);
        if (!key)
            throw std::invalid_argument("trusted release key " + std::to_string(i + 1) + " of " +
                                        std::to_string(trustedKeys.size()) +
                                        " is not the base64 of a 32-byte Ed25519 public key");
        keys.push_back(std::move(*key));
    }
    // This runs after the loop because FirstRepeatedKey passes over texts that do not decode; by
    // now each text is known to be a key.
    if (const std::optional<size_t> repeated = FirstRepeatedKey(trustedKeys))
        throw std::invalid_argument("trusted release key " + std::to_string(*repeated + 1) + " of " +
                                    std::to_string(trustedKeys.size()) + " is given twice");
}

ReleaseVerdict ReleaseVerifier::Verify(const SignedRelease& release, std::chrono::system_clock::time_point now) const
{
    return Verify(release, now, {});
}

ReleaseVerdict ReleaseVerifier::Verify(const SignedRelease& release, std::chrono::system_clock::time_point now,
                                       const std::vector<std::string>& listedKeys,
                                       const std::vector<std::string>& revokedKeys) const
{
    if (release.signature.empty())
        return Fail(ReleaseCheck::MissingSignature, "");

    std::string text;
    std::string detail;
    // This comes before any field is quoted in a detail, so the expiry and version texts put into
    // messages below hold no line breaks.
    const ReleaseCheck form = CanonicalReleaseText(release, text, detail);
    if (form != ReleaseCheck::Passed)
        return Fail(form, detail);

    const std::optional<UtcInstant> expiry = ParseUtcTimestamp(release.expires);
    if (!expiry)
        return Fail(ReleaseCheck::MalformedExpiry, release.expires.empty() ? "missing" : "\"" + release.expires + "\"");

    const std::optional<std::vector<unsigned char>> signature = DecodeBase64Strict(release.signature);
    if (!signature)
        return Fail(ReleaseCheck::MalformedSignature, "not strict base64");
    if (signature->size() != Ed25519PublicKey::kSignatureSize)
        return Fail(ReleaseCheck::MalformedSignature,
                    std::to_string(signature->size()) + " bytes instead of " +
                        std::to_string(Ed25519PublicKey::kSignatureSize));

    // A value of keys.size() stands for "no signer yet": with two configured keys, 0 and 1 are
    // matches and 2 is none.
    size_t signer = keys.size();
    for (size_t i = 0; i < keys.size() && signer == keys.size(); ++i) {
        if (keys[i].Verifies(text, *signature))
            signer = i;
    }
    bool listed = false;
    // Counts the keys really tried, for the message: two configured keys and three listed ones,
    // one of which does not decode, make 4.
    size_t trusted = keys.size();
    for (size_t i = 0; i < listedKeys.size() && signer == keys.size() && !listed; ++i) {
        const std::optional<Ed25519PublicKey> key = Ed25519PublicKey::FromBase64(listedKeys[i]);
        if (!key)
            continue;
        ++trusted;
        if (key->Verifies(text, *signature)) {
            // From here `signer` is a position in `listedKeys` and can equal keys.size() by
            // chance: with one configured key, a match at listed position 1 gives 1. That is why
            // the tests below also look at `listed`.
            signer = i;
            listed = true;
        }
    }
    // Revoked keys are tried only when no trusted key matched, so a key that is also configured
    // still passes.
    if (signer == keys.size() && !listed) {
        for (const std::string& revoked : revokedKeys) {
            const std::optional<Ed25519PublicKey> key = Ed25519PublicKey::FromBase64(revoked);
            if (key && key->Verifies(text, *signature))
                return Fail(ReleaseCheck::RevokedKey, "the keys document no longer lists the key that signed it");
        }
    }
    if (signer == keys.size() && !listed)
        return Fail(ReleaseCheck::NoTrustedKey,
                    "the signature matches none of the " + std::to_string(trusted) + " trusted keys");

    // Only a genuine record is reported as expired, as valid for too long or as
    // a rollback.
    const UtcInstant current = ToUtcInstant(now);
    // Written as "not before", so a record whose expiry equals the current instant is already
    // expired.
    if (!(current < *expiry))
        return Fail(ReleaseCheck::Expired, "since " + release.expires);
    UtcInstant latest = current;
    // The limit is 31,622,400 seconds from now, and only an expiry beyond it is refused.
    latest.seconds += kMaxValiditySeconds;
    if (latest < *expiry)
        return Fail(ReleaseCheck::ExpiryTooFar, release.expires + " is more than 366 days away");

    // With no source of installed versions, or none recorded for this sku, there is nothing to
    // compare and the rollback check is skipped.
    const std::string recorded = installed ? installed->Read(release.sku) : std::string();
    // Compared as version numbers, since as plain text "10" would sort before "9".
    if (!recorded.empty() && VersionNumber(release.version) < VersionNumber(recorded))
        return Fail(ReleaseCheck::Rollback, release.version + " is older than the installed " + recorded);

    ReleaseVerdict verdict;
    verdict.check = ReleaseCheck::Passed;
    verdict.keyIndex = signer;
    verdict.listedKey = listed;
    return verdict;
}

} // namespace UpdateManager
} // namespace Telvora
