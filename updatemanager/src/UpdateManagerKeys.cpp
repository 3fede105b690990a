// The keys document: asked for on each refresh when root keys are built in,
// conditionally on the kept copy, and taken when it passes every check.
#include "ManagerImpl.h"

#include <chrono>

#include "UpdateManagerLog.h"
#include "http/HttpClient.h"

namespace Telvora {
namespace UpdateManager {
namespace {

const char* const kKeysDocumentPath = "/api/keys/latest";

std::string KeptDescription(const std::optional<KeptKeys>& kept)
{
    return kept ? "keeping version " + std::to_string(kept->document.version)
                : "only the built-in release keys are trusted";
}

} // namespace

// ProcessProductInfo calls this before it reads a release, so CheckRelease already judges by the
// keys taken here. No failure is passed on: each outcome ends in a log line, and the releases are
// then checked with whatever keys keysTrust holds.
void UpdateManager::Impl::RefreshKeysDocument(HttpClient& client)
{
    keysTrust.LoadKept();
    // One moment serves both Take and the expiry test at the end, so the two cannot disagree about
    // a document that expires during the request.
    const auto now = std::chrono::system_clock::now();
    // With the kept copy's validators the server can answer "not modified" instead of sending the
    // text again. FetchAnswer sets its own validators on this same client later.
    client.SetValidators(keysTrust.KeptValidators());
    std::string text;
    bool answered = false;
    try {
        answered = client.GetText(resourcesHost + kKeysDocumentPath, text);
    } catch (const std::exception&) {
        answered = false;
    }
    // Set when the server's document was refused for its expiry, so that the closing check does
    // not log a second expiry error in the same refresh.
    bool refusedAsExpired = false;
    if (answered) {
        const KeysVerdict verdict = keysTrust.Take(text, client.GetResponseValidators(), now);
        if (verdict.Passed()) {
            UM_LOG(resources, info) << "Keys document version " << keysTrust.Kept()->document.version
                                    << " taken (expires " << keysTrust.Kept()->document.expires << ")";
        } else {
            UM_LOG(resources, error) << "Refusing the keys document: " << verdict.Message();
            refusedAsExpired = verdict.check == KeysCheck::Expired;
        }
    } else if (client.IsNotModified() && keysTrust.Kept()) {
        UM_LOG(resources, info) << "Keys document: version " << keysTrust.Kept()->document.version
                                << " is still current";
    } else if (client.GetStatusCode() == 404) {
        // A missing document is information, not a warning: the kept or built-in keys go on being
        // used.
        UM_LOG(resources, info) << "No keys document on the server: " << KeptDescription(keysTrust.Kept());
    } else {
        UM_LOG(resources, warning) << "Could not get the keys document: " << KeptDescription(keysTrust.Kept());
    }
    // A kept document stops vouching for its release keys at its expiry.
    const std::optional<KeptKeys>& kept = keysTrust.Kept();
    if (kept && !refusedAsExpired && KeysDocumentExpired(kept->document, now))
        UM_LOG(resources, error) << "Refusing the kept keys document: expired: since " << kept->document.expires;
}

} // namespace UpdateManager
} // namespace Telvora
