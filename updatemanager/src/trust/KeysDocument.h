#pragma once
// The keys document: the maker's current release keys, vouched for by the
// root keys built into the updater (a threshold of them must sign it), with a
// version that only grows and an expiry. Parsing, the canonical signed text and
// the checks are pure functions; keeping the document is KeysStore's job.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Telvora {
namespace UpdateManager {

// Root keys and how many of them must sign a keys document.
struct RootOfTrust
{
    std::vector<std::string> keys; // strict base64 of 32-byte Ed25519 public keys
    unsigned threshold = 1;

    bool operator==(const RootOfTrust& other) const { return keys == other.keys && threshold == other.threshold; }
};

struct KeysSignature
{
    std::string key;       // the signer's public key, base64
    std::string signature; // base64 of the 64-byte signature of the canonical text
};

struct KeysDocument
{
    uint64_t version = 0;
    std::string expires;
    std::vector<std::string> releaseKeys;
    // A rotation of the root: the new root keys and their threshold; no keys
    // when the document keeps the root as it is.
    std::vector<std::string> rootKeys;
    unsigned rootThreshold = 0; // 0 when no root keys are listed
    std::vector<KeysSignature> signatures;

    bool RotatesRoot() const { return !rootKeys.empty(); }
};

enum class KeysCheck
{
    Passed,
    Malformed,         // not a keys document: a member missing, of the wrong form, or a control character
    BelowThreshold,    // fewer trusted root keys signed it than the threshold
    NewRootThreshold,  // it changes the root, and fewer new root keys signed it than their threshold
    Expired,           // its expiry time has come
    Rollback,          // its version is below the kept document's
};

// "verified", "malformed keys document", "too few root signatures", "too few
// signatures of the new root", "expired", "rollback".
const char* KeysCheckName(KeysCheck check);

struct KeysVerdict
{
    KeysCheck check = KeysCheck::Malformed;
    std::string detail;

    bool Passed() const { return check == KeysCheck::Passed; }
    // The check's name, then ": " and the detail when there is one; never key text.
    std::string Message() const;
};

// The first line of the signed text.
extern const char* const kKeysSignatureHeader;

// Reads a keys document (JSON) into `document`. Malformed, with `detail`
// naming the member, when any member is missing or not of its form: a version
// that is a decimal integer from 1 (no sign, no leading zero), an expiry in the
// strict UTC form of release records, keys that are strict base64 of 32 bytes
// (root keys without repeats), a root threshold from 1 to the number of root
// keys (only with root keys), signatures each with a key and a strict base64
// signature of 64 bytes.
KeysVerdict ParseKeysDocument(const std::string& json, KeysDocument& document);

// The text the root keys sign: the header line, then one "name=value" line per
// field in a fixed order (lists comma-separated in the document's order), each
// ending in a line feed. Malformed when a value holds a control character.
KeysVerdict CanonicalKeysText(const KeysDocument& document, std::string& text);

// Checks a parsed document against the root trusted now and the version of
// the kept document (none: nothing kept), at `now`, in this order: well
// formed, signed by at least `trusted.threshold` distinct keys of
// `trusted.keys`, when it rotates the root also by its new threshold of its new
// keys, not expired, its version not below `keptVersion` (an equal one passes).
KeysVerdict VerifyKeysDocument(const KeysDocument& document, const RootOfTrust& trusted,
                               std::optional<uint64_t> keptVersion, std::chrono::system_clock::time_point now);

// VerifyKeysDocument's first checks, without the time and the kept version:
// well formed and signed by the thresholds of the trusted and the new root.
KeysVerdict CheckKeysSignatures(const KeysDocument& document, const RootOfTrust& trusted);

// The root trusted once `document` is accepted under `trusted`: its new root
// when it rotates the root, otherwise `trusted`.
RootOfTrust RootAfter(const KeysDocument& document, const RootOfTrust& trusted);

// Whether the document's expiry has come at `now` (a malformed expiry counts as come).
bool KeysDocumentExpired(const KeysDocument& document, std::chrono::system_clock::time_point now);

// The keys as the kept texts list them: ","-separated.
std::string JoinKeys(const std::vector<std::string>& keys);

} // namespace UpdateManager
} // namespace Telvora
