#pragma once
// Which release keys the keys document vouches for right now: the root built
// into the updater (or the root a kept document rotated to) judges each
// document fetched, the highest valid one is kept, and its release keys are
// trusted until it expires or a newer document replaces it.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/HttpValidators.h"
#include "trust/KeysDocument.h"
#include "trust/KeysStore.h"

namespace Telvora {
namespace UpdateManager {

class KeysTrust
{
public:
    // `builtInRoot`: no keys when none are built in; then nothing is fetched
    // and no release key comes from a document.
    KeysTrust(RootOfTrust builtInRoot, std::unique_ptr<KeysStore> store);

    bool HasRoot() const { return !builtInRoot.keys.empty(); }

    // Reads the kept document again (another process may have kept a newer one).
    void LoadKept();
    const std::optional<KeptKeys>& Kept() const { return kept; }
    // The kept document's validators, for a conditional request; empty without one.
    HttpValidators KeptValidators() const;

    // Judges the document `text` that the server sent with `validators`: well
    // formed, signed by the threshold of the root trusted now (and of its new
    // root when it rotates the root), not expired, not below the kept version.
    // A document that passes is kept in place of the old one.
    KeysVerdict Take(const std::string& text, const HttpValidators& validators,
                     std::chrono::system_clock::time_point now);

    // The release keys of the kept document while it has not expired; none otherwise.
    std::vector<std::string> CurrentReleaseKeys(std::chrono::system_clock::time_point now) const;
    // The release keys that kept documents listed once and the kept one no longer does.
    std::vector<std::string> RevokedReleaseKeys() const;

private:
    RootOfTrust builtInRoot;
    std::unique_ptr<KeysStore> store;
    std::optional<KeptKeys> kept;
};

} // namespace UpdateManager
} // namespace Telvora
