/*
 * Turns a JSON keys document into a KeysDocument and decides whether its signers, expiry and
 * version let it be accepted. ParseKeysDocument checks form only; CheckKeysSignatures then
 * rebuilds the canonical text from the parsed fields and counts the root keys that signed it, so
 * the JSON's spacing and member order play no part in a signature. VerifyKeysDocument puts the
 * expiry and rollback tests after that, and the first failed test decides the verdict. Once a
 * document has passed, RootAfter gives the root for checking the next one. Nothing is remembered
 * between calls: the trusted root, kept version and time come from the caller.
 */
#include "trust/KeysDocument.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <set>

#include "JsonReader.h"
#include "trust/Ed25519PublicKey.h"
#include "trust/LineValue.h"
#include "trust/StrictBase64.h"
#include "trust/UtcTimestamp.h"

namespace pt = boost::property_tree;

namespace Telvora {
namespace UpdateManager {

// Part of every signed text, so changing it makes the signatures of existing documents fail.
const char* const kKeysSignatureHeader = "telvora-keys-v1";

namespace {

// A keys document lists a few keys and signatures: a few KiB at most.
constexpr size_t kMaxKeysDocumentSize = 64 * 1024;

KeysVerdict Verdict(KeysCheck check, std::string detail = "")
{
    KeysVerdict verdict;
    verdict.check = check;
    verdict.detail = std::move(detail);
    return verdict;
}

bool IsKeyText(const std::string& text)
{
    return Ed25519PublicKey::FromBase64(text).has_value();
}

// A decimal integer from 1 to the largest `uint64_t`, no sign, no leading zero.
bool ParsePositive(const std::string& text, uint64_t& value)
{
    // The largest `uint64_t`, 18446744073709551615, has 20 digits, so longer texts cannot fit.
    // Refusing a leading '0' also rules out zero itself.
    if (text.empty() || text.size() > 20 || text[0] == '0')
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, because unsigned overflow would wrap silently. With value
        // 1844674407370955161, digit 5 gives a limit of 1844674407370955161 and passes, while
        // digit 6 gives 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

// The texts of an array of keys; false when it is not one or a member is not a key.
bool ReadKeyList(const pt::ptree& node, std::vector<std::string>& keys)
{
    if (!IsArray(node))
        return false;
    for (const auto& [name, member] : node) {
        if (!IsScalar(member) || !IsKeyText(member.data()))
            return false;
        // Appends, so the caller must pass an empty list; after a false return it still holds the
        // members read before the bad one.
        keys.push_back(member.data());
    }
    return true;
}

// How many distinct keys of `root` made a valid signature of `text` among `signatures`.
unsigned CountSigners(const std::vector<std::string>& root, const std::vector<KeysSignature>& signatures,
                      const std::string& text)
{
    // A key counts once however often it is listed or has signed: keys are
    // told apart by their decoded bytes, not by their texts.
    std::set<std::vector<unsigned char>> counted;
    for (const std::string& rootKey : root) {
        const std::optional<std::vector<unsigned char>> bytes = DecodeBase64Strict(rootKey);
        const std::optional<Ed25519PublicKey> key = Ed25519PublicKey::FromBase64(rootKey);
        if (!bytes || !key || counted.count(*bytes) != 0)
            continue;
        // A bad signature does not rule its key out: the search goes on to later entries of the
        // same key. With root keys A and B and signatures A (bad), A (good), A (good), C, the
        // result is 1.
        for (const KeysSignature& entry : signatures) {
            // An entry whose key does not decode compares as unequal and is skipped, as is one
            // from a key outside `root`.
            if (DecodeBase64Strict(entry.key) != bytes)
                continue;
            const std::optional<std::vector<unsigned char>> signature = DecodeBase64Strict(entry.signature);
            if (signature && key->Verifies(text, *signature)) {
                counted.insert(*bytes);
                break;
            }
        }
    }
    return static_cast<unsigned>(counted.size());
}

} // namespace

std::string JoinKeys(const std::vector<std::string>& keys)
{
    std::string joined;
    for (const std::string& key : keys)
        joined += (joined.empty() ? "" : ",") + key;
    return joined;
}

const char* KeysCheckName(KeysCheck check)
{
    switch (check) {
    case KeysCheck::Passed: return "verified";
    case KeysCheck::Malformed: return "malformed keys document";
    case KeysCheck::BelowThreshold: return "too few root signatures";
    case KeysCheck::NewRootThreshold: return "too few signatures of the new root";
    case KeysCheck::Expired: return "expired";
    case KeysCheck::Rollback: return "rollback";
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new enumerator lacks its text.
    return "unknown check";
}

std::string KeysVerdict::Message() const
{
    std::string message = KeysCheckName(check);
    if (!detail.empty())
        message += ": " + detail;
    return message;
}

KeysVerdict ParseKeysDocument(const std::string& json, KeysDocument& document)
{
    // The lists below are appended to, so a reused `document` would otherwise keep keys and
    // signatures of its previous content. After a Malformed verdict it may be partly filled and
    // must not be used.
    document = KeysDocument();
    pt::ptree tree;
    try {
        ReadJsonText(json, tree, kMaxKeysDocumentSize);
    } catch (const pt::json_parser_error&) {
        return Verdict(KeysCheck::Malformed, "not JSON");
    }
    // In a property tree a bare scalar and `{}` both have no children, so the first test catches
    // either.
    if (tree.empty() || IsArray(tree))
        return Verdict(KeysCheck::Malformed, "not an object");
    const boost::optional<pt::ptree&> version = tree.get_child_optional("version");
    if (!version || !IsScalar(*version) || !ParsePositive(version->data(), document.version))
        return Verdict(KeysCheck::Malformed, "version");
    const boost::optional<pt::ptree&> expires = tree.get_child_optional("expires");
    if (!expires || !IsScalar(*expires))
        return Verdict(KeysCheck::Malformed, "expires");
    document.expires = expires->data();
    // Tested before the timestamp's form so that the verdict can name the control character as the
    // cause.
    if (!IsLineValue(document.expires))
        return Verdict(KeysCheck::Malformed, "a control character in expires");
    if (!ParseUtcTimestamp(document.expires))
        return Verdict(KeysCheck::Malformed, "expires");

    const auto releaseKeys = tree.get_child_optional("release_keys");
    if (!releaseKeys || !ReadKeyList(*releaseKeys, document.releaseKeys))
        return Verdict(KeysCheck::Malformed, "release_keys");

    const auto rootKeys = tree.get_child_optional("root_keys");
    const auto rootThreshold = tree.get_child_optional("root_threshold");
    if (rootKeys) {
        // An empty list is refused because RotatesRoot would read it as no rotation. Repeats are
        // refused because they would let the threshold exceed the number of different keys: A, A
        // with threshold 2 could not be met.
        if (!ReadKeyList(*rootKeys, document.rootKeys) || document.rootKeys.empty() ||
            std::set<std::string>(document.rootKeys.begin(), document.rootKeys.end()).size() !=
                document.rootKeys.size())
            return Verdict(KeysCheck::Malformed, "root_keys");
        // Root keys without a threshold need one signature. The canonical text then says
        // "root_threshold=1", the same as if the document had stated it.
        document.rootThreshold = 1;
        if (rootThreshold) {
            uint64_t threshold = 0;
            if (!IsScalar(*rootThreshold) || !ParsePositive(rootThreshold->data(), threshold) ||
                threshold > document.rootKeys.size())
                return Verdict(KeysCheck::Malformed, "root_threshold");
            document.rootThreshold = static_cast<unsigned>(threshold);
        }
    } else if (rootThreshold) {
        return Verdict(KeysCheck::Malformed, "root_threshold without root_keys");
    }

    const auto signatures = tree.get_child_optional("signatures");
    if (!signatures || !IsArray(*signatures))
        return Verdict(KeysCheck::Malformed, "signatures");
    for (const auto& [name, entry] : *signatures) {
        const auto key = entry.get_child_optional("key");
        const auto signature = entry.get_child_optional("signature");
        if (!key || !signature || !IsScalar(*key) || !IsScalar(*signature) || !IsKeyText(key->data()))
            return Verdict(KeysCheck::Malformed, "signatures");
        // Only the form is checked here. Whether the signature is valid, and whether its key is
        // trusted, is left to CountSigners.
        const std::optional<std::vector<unsigned char>> bytes = DecodeBase64Strict(signature->data());
        if (!bytes || bytes->size() != Ed25519PublicKey::kSignatureSize)
            return Verdict(KeysCheck::Malformed, "signatures");
        document.signatures.push_back({key->data(), signature->data()});
    }
    return Verdict(KeysCheck::Passed);
}

KeysVerdict CanonicalKeysText(const KeysDocument& document, std::string& text)
{
    text.clear();
    // Keys are strict base64 once parsed; the expiry is the one free text.
    if (!IsLineValue(document.expires))
        return Verdict(KeysCheck::Malformed, "a control character in expires");
    // A comma inside a key would make one key read like two in the joined list, so two different
    // documents could share one signed text.
    for (const std::vector<std::string>* list : {&document.releaseKeys, &document.rootKeys}) {
        for (const std::string& key : *list) {
            if (!IsLineValue(key) || key.find(',') != std::string::npos)
                return Verdict(KeysCheck::Malformed, "a key that is not base64");
        }
    }
    text = std::string(kKeysSignatureHeader) + "\n";
    text += "version=" + std::to_string(document.version) + "\n";
    text += "expires=" + document.expires + "\n";
    text += "release_keys=" + JoinKeys(document.releaseKeys) + "\n";
    text += "root_keys=" + JoinKeys(document.rootKeys) + "\n";
    // A document that keeps the root still has both root lines, with nothing after the "=". The
    // signatures are left out of the text, since they are made over it.
    text += "root_threshold=" + (document.RotatesRoot() ? std::to_string(document.rootThreshold) : "") + "\n";
    return Verdict(KeysCheck::Passed);
}

KeysVerdict CheckKeysSignatures(const KeysDocument& document, const RootOfTrust& trusted)
{
    std::string text;
    KeysVerdict form = CanonicalKeysText(document, text);
    if (!form.Passed())
        return form;
    // Repeats two of the parser's rules, because a KeysDocument can also be filled without
    // ParseKeysDocument; its default version is 0.
    if (document.version == 0 || !ParseUtcTimestamp(document.expires))
        return Verdict(KeysCheck::Malformed, document.version == 0 ? "version" : "expires");

    const unsigned signers = CountSigners(trusted.keys, document.signatures, text);
    if (signers < trusted.threshold)
        return Verdict(KeysCheck::BelowThreshold, std::to_string(signers) + " of the " +
                                                      std::to_string(trusted.threshold) + " needed");
    // The new root must sign as well, which shows that enough of its keys can be used before trust
    // moves to them. Both counts run over the same signatures, so a key listed in both roots
    // counts in each.
    if (document.RotatesRoot()) {
        const unsigned newSigners = CountSigners(document.rootKeys, document.signatures, text);
        if (newSigners < document.rootThreshold)
            return Verdict(KeysCheck::NewRootThreshold, std::to_string(newSigners) + " of the " +
                                                            std::to_string(document.rootThreshold) + " needed");
    }
    return Verdict(KeysCheck::Passed);
}

KeysVerdict VerifyKeysDocument(const KeysDocument& document, const RootOfTrust& trusted,
                               std::optional<uint64_t> keptVersion, std::chrono::system_clock::time_point now)
{
    KeysVerdict signedBy = CheckKeysSignatures(document, trusted);
    if (!signedBy.Passed())
        return signedBy;
    // Comes after the signatures, so an Expired or Rollback verdict is about a document the
    // trusted root did sign.
    if (KeysDocumentExpired(document, now))
        return Verdict(KeysCheck::Expired, "since " + document.expires);
    // With version 5 kept, 4 is a rollback while 5 and 6 pass; with nothing kept, no version is
    // too low.
    if (keptVersion && document.version < *keptVersion)
        return Verdict(KeysCheck::Rollback, "version " + std::to_string(document.version) +
                                                " is below the kept version " + std::to_string(*keptVersion));
    return Verdict(KeysCheck::Passed);
}

RootOfTrust RootAfter(const KeysDocument& document, const RootOfTrust& trusted)
{
    // Checks no signatures itself, so a new root may be taken from here only after the document
    // has passed.
    if (!document.RotatesRoot())
        return trusted;
    return RootOfTrust{document.rootKeys, document.rootThreshold};
}

bool KeysDocumentExpired(const KeysDocument& document, std::chrono::system_clock::time_point now)
{
    const std::optional<UtcInstant> expiry = ParseUtcTimestamp(document.expires);
    // The expiry instant itself already counts as expired: the document is good only while `now`
    // is strictly earlier.
    return !expiry || !(ToUtcInstant(now) < *expiry);
}

} // namespace UpdateManager
} // namespace Telvora
