// The keys document's parser, canonical text and checks, as tables of cases:
// documents built here, signed with keys made afresh, judged at a fixed "now".
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/ReleaseTestKeys.h"
#include "trust/KeysDocument.h"

using namespace Telvora::UpdateManager;
using TestSupport::TestSigningKey;
using Clock = std::chrono::system_clock;
namespace pt = boost::property_tree;

namespace {

// 2027-01-01T00:00:00Z.
const Clock::time_point kNow = Clock::time_point(std::chrono::seconds(1798761600));
// This is 31 days after kNow, so a document with the default expiry is still current when judged.
// The cases about expiry set their own value through the hook of Document().
const std::string kLater = "2027-02-01T00:00:00Z";

// The JSON of `document`, as the maker's tool writes it.
std::string Json(const KeysDocument& document)
{
    pt::ptree tree;
    // The JSON writer of property_tree puts every value in quotes, so version 2 goes out as "2".
    // ParseKeysDocument must accept that form as well as the bare number that the table of
    // malformed documents uses.
    tree.put("version", document.version);
    tree.put("expires", document.expires);
    // property_tree has no array type: a node is written as an array when its children have no
    // names. A node without children comes out as an empty string instead of [], and that is how
    // an emptied list of release keys reaches the parser.
    auto list = [](const std::vector<std::string>& keys) {
        pt::ptree array;
        for (const std::string& key : keys)
            array.push_back({"", pt::ptree(key)});
        return array;
    };
    tree.add_child("release_keys", list(document.releaseKeys));
    // A document that keeps its root must leave both members out. The parser refuses an empty
    // root_keys list, so writing them regardless would turn each plain document into a malformed
    // one.
    if (document.RotatesRoot()) {
        tree.add_child("root_keys", list(document.rootKeys));
        tree.put("root_threshold", document.rootThreshold);
    }
    pt::ptree signatures;
    for (const KeysSignature& entry : document.signatures) {
        pt::ptree item;
        item.put("key", entry.key);
        item.put("signature", entry.signature);
        signatures.push_back({"", item});
    }
    tree.add_child("signatures", signatures);
    std::ostringstream out;
    pt::write_json(out, tree);
    return out.str();
}

class KeysDocumentTest : public ::testing::Test
{
protected:
    // A document of `version` listing the release key, signed by `signers`.
    KeysDocument Document(uint64_t version, const std::vector<const TestSigningKey*>& signers,
                          const std::function<void(KeysDocument&)>& before = {}) const
    {
        KeysDocument document;
        document.version = version;
        document.expires = kLater;
        document.releaseKeys = {release.PublicBase64()};
        // The hook runs before signing, so the signatures cover what it changes. A test that wants
        // signatures to disagree with the contents has to change the returned document instead, as
        // `tampered` does.
        if (before)
            before(document);
        Sign(document, signers);
        return document;
    }

    // Appends one entry per signer, all over the same canonical text. That text has no signatures
    // in it, so earlier entries do not affect later ones and the order of signers is free.
    // ASSERT_TRUE needs a void function and returns only from here: after a failure Document()
    // still hands back its document, unsigned, with the failure recorded.
    static void Sign(KeysDocument& document, const std::vector<const TestSigningKey*>& signers)
    {
        std::string text;
        ASSERT_TRUE(CanonicalKeysText(document, text).Passed());
        // The list is taken as it stands: naming rootA twice gives two entries for the same key,
        // which the "one root key twice" case relies on.
        for (const TestSigningKey* key : signers)
            document.signatures.push_back({key->PublicBase64(), key->Sign(text)});
    }

    // Copies the keys in order without dropping repeats or checking the threshold against their
    // number, so a case can build a root that lists one key twice.
    RootOfTrust Root(const std::vector<const TestSigningKey*>& keys, unsigned threshold) const
    {
        RootOfTrust root;
        for (const TestSigningKey* key : keys)
            root.keys.push_back(key->PublicBase64());
        root.threshold = threshold;
        return root;
    }

    // GoogleTest makes a new fixture object for each test, so the keys differ from test to test
    // and expectations must go through PublicBase64(). The stranger is not put into any root here,
    // so its signatures must not count towards a threshold.
    TestSigningKey rootA, rootB, rootC, stranger, release;
};

// Signatures are made over these exact bytes. A changed field order, separator or final newline
// would stop signatures made over the earlier text from verifying, so a failure here means a
// change of format and not just of layout.
TEST_F(KeysDocumentTest, CanonicalTextHasOneFieldPerLineInAFixedOrder)
{
    KeysDocument document;
    document.version = 7;
    document.expires = "2027-01-31T00:00:00Z";
    document.releaseKeys = {"K1", "K2"};
    std::string text;
    ASSERT_TRUE(CanonicalKeysText(document, text).Passed());
    // Without a rotation the two root lines are still present but have no value. The threshold is
    // left blank and not written as 0.
    EXPECT_EQ(text, "telvora-keys-v1\nversion=7\nexpires=2027-01-31T00:00:00Z\nrelease_keys=K1,K2\nroot_keys=\n"
                    "root_threshold=\n");

    // The same `text` is passed again, so this comparison also shows that the call replaces the
    // earlier contents and does not append to them.
    document.rootKeys = {"R1", "R2"};
    document.rootThreshold = 2;
    ASSERT_TRUE(CanonicalKeysText(document, text).Passed());
    EXPECT_EQ(text, "telvora-keys-v1\nversion=7\nexpires=2027-01-31T00:00:00Z\nrelease_keys=K1,K2\n"
                    "root_keys=R1,R2\nroot_threshold=2\n");

    // Written out as it is, this value would end its line early and add a second release_keys
    // line, so different documents could share one signed text. The control character is refused,
    // not escaped.
    document.expires = "2027-01-31T00:00:00Z\nrelease_keys=forged";
    const KeysVerdict forged = CanonicalKeysText(document, text);
    EXPECT_EQ(forged.check, KeysCheck::Malformed);
    EXPECT_EQ(forged.Message(), "malformed keys document: a control character in expires");
    // Before the call `text` held the lines of the rotation above. It is emptied on failure, so a
    // caller that overlooks the verdict does not go on to sign or check stale text.
    EXPECT_EQ(text, "");
}

TEST_F(KeysDocumentTest, ParsingReadsBackWhatWasWritten)
{
    // Of the new root only rootB has signed, 1 of the 2 needed. Parsing accepts that all the same,
    // because counting signatures is the work of VerifyKeysDocument.
    const KeysDocument written = Document(3, {&rootA, &rootB}, [&](KeysDocument& d) {
        d.rootKeys = {rootB.PublicBase64(), rootC.PublicBase64()};
        d.rootThreshold = 2;
    });
    KeysDocument read;
    ASSERT_TRUE(ParseKeysDocument(Json(written), read).Passed());
    EXPECT_EQ(read.version, 3u);
    EXPECT_EQ(read.expires, kLater);
    EXPECT_EQ(read.releaseKeys, written.releaseKeys);
    EXPECT_EQ(read.rootKeys, written.rootKeys);
    EXPECT_EQ(read.rootThreshold, 2u);
    // This has to be an ASSERT: the lines below index the second entry and would read past the end
    // of a shorter list.
    ASSERT_EQ(read.signatures.size(), 2u);
    EXPECT_EQ(read.signatures[1].key, rootB.PublicBase64());
    EXPECT_EQ(read.signatures[1].signature, written.signatures[1].signature);

    // Without root members the document keeps the root; an empty list of release keys revokes them all.
    const KeysDocument empty = Document(4, {&rootA}, [](KeysDocument& d) { d.releaseKeys.clear(); });
    // `read` still holds the rotation parsed above. RotatesRoot() being false afterwards shows
    // that parsing clears root keys left by an earlier document.
    ASSERT_TRUE(ParseKeysDocument(Json(empty), read).Passed());
    EXPECT_FALSE(read.RotatesRoot());
    EXPECT_TRUE(read.releaseKeys.empty());
}

TEST_F(KeysDocumentTest, MalformedDocumentsNameTheMember)
{
    const std::string key = release.PublicBase64();
    // A real signature has the form the parser asks for, though it covers other text and is listed
    // below under the release key. Parsing looks at form only, so the valid document needs no
    // matching signature.
    const std::string signature = rootA.Sign("anything");
    // Members put into an otherwise valid document; "" removes the member.
    struct Case
    {
        const char* name;
        std::string json;
        std::string detail;
    };
    auto with = [&](const std::string& members) {
        return "{" + members + "}";
    };
    // The outer braces are left off so that a case can append a member, as in valid + ",
    // \"root_keys\": []", before with() closes the object.
    const std::string valid = "\"version\": 2, \"expires\": \"" + kLater + "\", \"release_keys\": [\"" + key +
                              "\"], \"signatures\": [{\"key\": \"" + key + "\", \"signature\": \"" + signature +
                              "\"}]";
    // Swaps one member by cutting from its name to the next comma, space and quote. For "version"
    // and "0" the piece "version": 2 becomes "version": 0 and the rest stays. An empty value puts
    // in an unused member, which keeps the commas valid. The signatures contain that separator
    // themselves, so they must stay last and are cut to the end; a second release key in `valid`
    // would break the cut in the same way.
    auto replace = [&](const std::string& member, const std::string& value) {
        std::string json = valid;
        const size_t at = json.find("\"" + member + "\":");
        const size_t end = member == "signatures" ? json.size() : json.find(", \"", at);
        json.replace(at, end - at, value.empty() ? "\"unused\": 0" : "\"" + member + "\": " + value);
        return with(json);
    };
    // 18446744073709551616 is one more than a uint64_t can hold and must be refused, not wrapped
    // or clamped. The \\n in the expiry is a JSON escape that becomes a real newline only after
    // parsing. The empty and repeated root lists give no threshold either, yet root_keys is the
    // member named, so the list is judged before the threshold.
    const std::vector<Case> cases = {
        {"not JSON", "{\"version\": ", "not JSON"},
        {"an array", "[1, 2]", "not an object"},
        {"no version", replace("version", ""), "version"},
        {"version 0", replace("version", "0"), "version"},
        {"leading zero", replace("version", "\"02\""), "version"},
        {"negative", replace("version", "-2"), "version"},
        {"fraction", replace("version", "2.5"), "version"},
        {"too big", replace("version", "18446744073709551616"), "version"},
        {"version object", replace("version", "{\"a\": 1}"), "version"},
        {"no expiry", replace("expires", ""), "expires"},
        {"offset expiry", replace("expires", "\"2027-02-01T00:00:00+01:00\""), "expires"},
        {"control in expiry", replace("expires", "\"2027-02-01T00:00:00Z\\n\""), "a control character in expires"},
        {"no release keys", replace("release_keys", ""), "release_keys"},
        {"release key not base64", replace("release_keys", "[\"not a key\"]"), "release_keys"},
        {"release keys an object", replace("release_keys", "{\"k\": \"" + key + "\"}"), "release_keys"},
        {"no signatures", replace("signatures", ""), "signatures"},
        {"signature without key", replace("signatures", "[{\"signature\": \"" + signature + "\"}]"), "signatures"},
        {"short signature", replace("signatures", "[{\"key\": \"" + key + "\", \"signature\": \"AAAA\"}]"),
         "signatures"},
        {"threshold without root", with(valid + ", \"root_threshold\": 1"), "root_threshold without root_keys"},
        {"empty root", with(valid + ", \"root_keys\": []"), "root_keys"},
        {"repeated root key", with(valid + ", \"root_keys\": [\"" + key + "\", \"" + key + "\"]"), "root_keys"},
        {"threshold 0", with(valid + ", \"root_keys\": [\"" + key + "\"], \"root_threshold\": 0"), "root_threshold"},
        {"threshold above the keys", with(valid + ", \"root_keys\": [\"" + key + "\"], \"root_threshold\": 2"),
         "root_threshold"},
    };
    KeysDocument parsed;
    // Proves the base document first. If it were malformed itself, the cases below could fail for
    // that shared reason and show nothing about the member they change.
    ASSERT_TRUE(ParseKeysDocument(with(valid), parsed).Passed()) << with(valid);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const KeysVerdict verdict = ParseKeysDocument(test.json, parsed);
        EXPECT_EQ(verdict.check, KeysCheck::Malformed) << test.json;
        EXPECT_EQ(verdict.detail, test.detail) << test.json;
        // The message may name the member but must not quote its value, even where the key itself
        // is what is wrong, as in the repeated root key.
        EXPECT_EQ(verdict.Message().find(key), std::string::npos);
    }
}

TEST_F(KeysDocumentTest, ChecksComeInOrderAndNameWhatFailed)
{
    struct Case
    {
        const char* name;
        KeysDocument document;
        RootOfTrust trusted;
        // nullopt means that no version has been kept yet, so there is nothing to roll back from.
        std::optional<uint64_t> kept;
        KeysCheck check;
        std::string message;
    };
    const RootOfTrust a = Root({&rootA}, 1);
    const RootOfTrust ab2 = Root({&rootA, &rootB}, 2);
    // Capturing by copy gives the hook its own key list and threshold. A reference to `threshold`
    // would dangle, since that parameter is gone when rotateTo returns.
    auto rotateTo = [&](const std::vector<const TestSigningKey*>& keys, unsigned threshold) {
        return [=](KeysDocument& d) {
            d.rootKeys.clear();
            for (const TestSigningKey* key : keys)
                d.rootKeys.push_back(key->PublicBase64());
            d.rootThreshold = threshold;
        };
    };
    // rootA signed the text with one release key. The key added afterwards changes the
    // release_keys line, so the signature no longer matches and 0 of 1 count.
    KeysDocument tampered = Document(2, {&rootA});
    tampered.releaseKeys.push_back(stranger.PublicBase64());
    // Both entries verify, but signatures are counted by distinct root key, so against ab2 this
    // makes 1 of 2.
    KeysDocument twice = Document(2, {&rootA, &rootA});
    KeysDocument borrowed = Document(2, {&stranger});
    borrowed.signatures[0].key = rootA.PublicBase64(); // a stranger's signature under a root key's name

    // A rotation must meet two thresholds, the trusted root's first. Signed by rootA and rootB
    // with a new root of rootB and rootC at 2, it has 1 of 1 for the old root but 1 of 2 for the
    // new, hence NewRootThreshold. Signed by rootB and rootC alone, it already stops at the old
    // root with 0 of 1. An expiry equal to "now" counts as expired.
    const std::vector<Case> cases = {
        {"signed by the root", Document(2, {&rootA}), a, std::nullopt, KeysCheck::Passed, "verified"},
        {"signed by a stranger", Document(2, {&stranger}), a, std::nullopt, KeysCheck::BelowThreshold,
         "too few root signatures: 0 of the 1 needed"},
        {"a stranger's signature named as a root key's", borrowed, a, std::nullopt, KeysCheck::BelowThreshold,
         "too few root signatures: 0 of the 1 needed"},
        {"changed after signing", tampered, a, std::nullopt, KeysCheck::BelowThreshold,
         "too few root signatures: 0 of the 1 needed"},
        {"below the threshold", Document(2, {&rootA, &stranger}), ab2, std::nullopt, KeysCheck::BelowThreshold,
         "too few root signatures: 1 of the 2 needed"},
        {"one root key twice", twice, ab2, std::nullopt, KeysCheck::BelowThreshold,
         "too few root signatures: 1 of the 2 needed"},
        {"at the threshold", Document(2, {&rootB, &rootA}), ab2, std::nullopt, KeysCheck::Passed, "verified"},
        {"a root key listed twice counts once", Document(2, {&rootA}), Root({&rootA, &rootA, &rootB}, 2),
         std::nullopt, KeysCheck::BelowThreshold, "too few root signatures: 1 of the 2 needed"},
        {"rotation signed by the old root only", Document(2, {&rootA}, rotateTo({&rootB, &rootC}, 2)), a,
         std::nullopt, KeysCheck::NewRootThreshold, "too few signatures of the new root: 0 of the 2 needed"},
        {"rotation below the new threshold", Document(2, {&rootA, &rootB}, rotateTo({&rootB, &rootC}, 2)), a,
         std::nullopt, KeysCheck::NewRootThreshold, "too few signatures of the new root: 1 of the 2 needed"},
        {"rotation signed by the new root only", Document(2, {&rootB, &rootC}, rotateTo({&rootB, &rootC}, 2)), a,
         std::nullopt, KeysCheck::BelowThreshold, "too few root signatures: 0 of the 1 needed"},
        {"rotation signed by old and new", Document(2, {&rootA, &rootB, &rootC}, rotateTo({&rootB, &rootC}, 2)), a,
         std::nullopt, KeysCheck::Passed, "verified"},
        {"expired", Document(2, {&rootA}, [](KeysDocument& d) { d.expires = "2026-12-31T23:59:59Z"; }), a,
         std::nullopt, KeysCheck::Expired, "expired: since 2026-12-31T23:59:59Z"},
        {"expiring now", Document(2, {&rootA}, [](KeysDocument& d) { d.expires = "2027-01-01T00:00:00Z"; }), a,
         std::nullopt, KeysCheck::Expired, "expired: since 2027-01-01T00:00:00Z"},
        {"expired and forged: the signature first", Document(2, {&stranger}, [](KeysDocument& d) {
             // This document would fail on its date as well as its signature. Expecting
             // BelowThreshold pins the order: the expiry is not judged until the root has vouched
             // for the document.
             d.expires = "2001-01-01T00:00:00Z";
         }),
         a, std::nullopt, KeysCheck::BelowThreshold, "too few root signatures: 0 of the 1 needed"},
        {"below the kept version", Document(2, {&rootA}), a, 3, KeysCheck::Rollback,
         "rollback: version 2 is below the kept version 3"},
        {"the kept version", Document(3, {&rootA}), a, 3, KeysCheck::Passed, "verified"},
        {"above the kept version", Document(4, {&rootA}), a, 3, KeysCheck::Passed, "verified"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Judged as parsed from its JSON, as the update manager does.
        KeysDocument parsed;
        // Parsing must succeed even for the expired and wrongly signed documents, so the failures
        // expected below come from VerifyKeysDocument and not from the parser.
        ASSERT_TRUE(ParseKeysDocument(Json(test.document), parsed).Passed());
        const KeysVerdict verdict = VerifyKeysDocument(parsed, test.trusted, test.kept, kNow);
        EXPECT_EQ(verdict.check, test.check);
        EXPECT_EQ(verdict.Message(), test.message);
        for (const TestSigningKey* key : {&rootA, &rootB, &rootC, &stranger, &release})
            EXPECT_EQ(verdict.Message().find(key->PublicBase64()), std::string::npos);
    }
}

TEST_F(KeysDocumentTest, TheRootMovesOnlyWithARotation)
{
    const RootOfTrust a = Root({&rootA}, 1);
    EXPECT_EQ(RootAfter(Document(2, {&rootA}), a), a);
    // Both roots sign because a rotation needs the old one's approval and the new one's. RootAfter
    // is called here directly, without VerifyKeysDocument before it.
    const KeysDocument rotation = Document(2, {&rootA, &rootB}, [&](KeysDocument& d) {
        d.rootKeys = {rootB.PublicBase64()};
        d.rootThreshold = 1;
    });
    EXPECT_EQ(RootAfter(rotation, a), Root({&rootB}, 1));
    // Under the new root, the old one alone vouches for nothing.
    EXPECT_EQ(VerifyKeysDocument(Document(3, {&rootA}), RootAfter(rotation, a), 2, kNow).check,
              KeysCheck::BelowThreshold);
    // Version 3 is above the kept version 2, so rollback plays no part in either check: only the
    // signer differs between this document and the refused one.
    EXPECT_TRUE(VerifyKeysDocument(Document(3, {&rootB}), RootAfter(rotation, a), 2, kNow).Passed());
}

} // namespace
