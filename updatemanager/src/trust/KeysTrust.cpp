/*
 * Holds at most one keys document as the kept one and judges each new document against it.
 * LoadKept takes the stored copy unless the one in memory has a higher version. Take parses and
 * verifies a fetched text, works out the next root and the revoked keys, then replaces both
 * copies. The getters answer from memory alone and return empty values until a document is kept.
 */
#include "trust/KeysTrust.h"

#include <algorithm>

namespace Telvora {
namespace UpdateManager {

KeysTrust::KeysTrust(RootOfTrust builtInRoot, std::unique_ptr<KeysStore> store)
    : builtInRoot(std::move(builtInRoot)), store(std::move(store))
{
}

void KeysTrust::LoadKept()
{
    if (!HasRoot())
        return;
    std::optional<KeptKeys> loaded = store->Load();
    // A copy kept in this process outlives a store that could not be written.
    if (loaded && (!kept || loaded->document.version >= kept->document.version))
        kept = std::move(loaded);
}

HttpValidators KeysTrust::KeptValidators() const
{
    return kept ? kept->validators : HttpValidators();
}

KeysVerdict KeysTrust::Take(const std::string& text, const HttpValidators& validators,
                            std::chrono::system_clock::time_point now)
{
    KeptKeys candidate;
    candidate.text = text;
    candidate.validators = validators;
    KeysVerdict verdict = ParseKeysDocument(text, candidate.document);
    if (!verdict.Passed())
        return verdict;
    // This refers into `kept` or `builtInRoot` without copying, so it must not be used once `kept`
    // is replaced below.
    const RootOfTrust& trusted = kept ? kept->root : builtInRoot;
    const std::optional<uint64_t> keptVersion =
        kept ? std::optional<uint64_t>(kept->document.version) : std::nullopt;
    verdict = VerifyKeysDocument(candidate.document, trusted, keptVersion, now);
    if (!verdict.Passed())
        return verdict;
    candidate.root = RootAfter(candidate.document, trusted);
    // A key leaves the list for good: what the kept documents listed and this
    // one does not is remembered as revoked.
    if (kept) {
        // Revocations accumulate: with A revoked earlier, B and C kept and C and D in the new
        // document, the result is A and B. A key the new document lists again is not carried over.
        std::vector<std::string> earlier = kept->revokedKeys;
        earlier.insert(earlier.end(), kept->document.releaseKeys.begin(), kept->document.releaseKeys.end());
        const std::vector<std::string>& listed = candidate.document.releaseKeys;
        for (const std::string& key : earlier) {
            if (std::find(listed.begin(), listed.end(), key) == listed.end() &&
                std::find(candidate.revokedKeys.begin(), candidate.revokedKeys.end(), key) ==
                    candidate.revokedKeys.end())
                candidate.revokedKeys.push_back(key);
        }
    }
    // The store gets the candidate first, because the move on the next step leaves it emptied.
    store->Keep(candidate);
    kept = std::move(candidate);
    return verdict;
}

std::vector<std::string> KeysTrust::RevokedReleaseKeys() const
{
    // Expiry plays no part here, unlike in CurrentReleaseKeys: revoked keys are still reported
    // after the kept document expires.
    return kept ? kept->revokedKeys : std::vector<std::string>();
}

std::vector<std::string> KeysTrust::CurrentReleaseKeys(std::chrono::system_clock::time_point now) const
{
    if (!kept || KeysDocumentExpired(kept->document, now))
        return {};
    return kept->document.releaseKeys;
}

} // namespace UpdateManager
} // namespace Telvora
