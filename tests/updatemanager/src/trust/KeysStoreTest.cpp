// The kept keys document: written atomically, read back with its root and
// validators, never lowered to an older version, and anything damaged or
// not vouched for by its root read as nothing kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/ReleaseTestKeys.h"
#include "support/TempDir.h"
#include "trust/KeysStore.h"

using namespace Telvora::UpdateManager;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::TestSigningKey;
using TestSupport::WriteFile;
namespace fs = boost::filesystem;

namespace {

class KeysStoreTest : public ::testing::Test
{
protected:
    // A kept document of `version` signed by `signer`, accepted under the root of `root`.
    KeptKeys Kept(uint64_t version, const TestSigningKey& signer) const
    {
        KeptKeys kept;
        // The JSON is put together by hand, while the signature is made over the canonical text of
        // the separate `document` below. Version, expiry and release key must stay the same in
        // both, or the signature will not verify and Load() will find nothing.
        kept.text = "{\"version\": " + std::to_string(version) +
                    ", \"expires\": \"2027-02-01T00:00:00Z\", \"release_keys\": [\"" + release.PublicBase64() +
                    "\"], \"signatures\": [{\"key\": \"" + signer.PublicBase64() + "\", \"signature\": \"";
        KeysDocument document;
        document.version = version;
        document.expires = "2027-02-01T00:00:00Z";
        document.releaseKeys = {release.PublicBase64()};
        std::string text;
        EXPECT_TRUE(CanonicalKeysText(document, text).Passed());
        kept.text += signer.Sign(text) + "\"}]}";
        EXPECT_TRUE(ParseKeysDocument(kept.text, kept.document).Passed());
        // The fixture's root is stored whoever signed. Kept(2, stranger) is therefore an entry
        // whose own root did not sign its document, which the damaged cases use.
        kept.root = RootOfTrust{{root.PublicBase64()}, 1};
        kept.validators = {"\"5f-1a\"", "Fri, 01 Jan 2027 00:00:00 GMT"};
        kept.revokedKeys = {stranger.PublicBase64()};
        return kept;
    }

    TempDir folder{"keys-store"};
    // Built from `folder`, so it must be declared after it: members are initialised in the order
    // of declaration.
    fs::path file = folder / "keys-document.txt";
    TestSigningKey root, release, stranger;
    TestSupport::LogCapture log;
};

TEST_F(KeysStoreTest, KeepsTheDocumentWithItsRootAndValidators)
{
    KeysStore store(file);
    EXPECT_FALSE(store.Load());
    ASSERT_TRUE(store.Keep(Kept(2, root)));
    // A second object on the same path has to read what reached the disk, so the checks cannot be
    // met by something `store` merely remembers.
    const KeysStore other(file);
    const std::optional<KeptKeys> loaded = other.Load();
    ASSERT_TRUE(loaded) << log.Text();
    EXPECT_EQ(loaded->document.version, 2u);
    EXPECT_EQ(loaded->document.releaseKeys, std::vector<std::string>{release.PublicBase64()});
    EXPECT_EQ(loaded->root, (RootOfTrust{{root.PublicBase64()}, 1}));
    EXPECT_EQ(loaded->validators.etag, "\"5f-1a\"");
    EXPECT_EQ(loaded->validators.lastModified, "Fri, 01 Jan 2027 00:00:00 GMT");
    EXPECT_EQ(loaded->revokedKeys, std::vector<std::string>{stranger.PublicBase64()});
    EXPECT_EQ(loaded->text, Kept(2, root).text); // Ed25519 signs deterministically

    // An equal version replaces the copy (new validators); a lower one does not.
    KeptKeys again = Kept(2, root);
    again.validators.etag = "\"60-1a\"";
    EXPECT_TRUE(store.Keep(again));
    // The refused write must leave the file alone: the etag and version read back below are still
    // those of the second version 2 copy.
    EXPECT_FALSE(store.Keep(Kept(1, root)));
    EXPECT_TRUE(log.Contains("Cannot keep the keys document of version 1 in")) << log.Text();
    EXPECT_EQ(KeysStore(file).Load()->validators.etag, "\"60-1a\"");
    EXPECT_EQ(KeysStore(file).Load()->document.version, 2u);
    ASSERT_TRUE(store.Keep(Kept(3, root)));
    EXPECT_EQ(KeysStore(file).Load()->document.version, 3u);
    // Nothing is left beside it but the lock.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives names in no fixed order, so they are sorted before being compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"keys-document.txt", "keys-document.txt.lock"}));
}

TEST_F(KeysStoreTest, ADamagedStoreCountsAsNothingKept)
{
    const std::string good = KeysStoreText(Kept(2, root));
    struct Case
    {
        const char* name;
        std::function<std::string()> contents;
    };
    // Changes the first match only. If `from` is not in the text, find returns npos and replace
    // throws std::out_of_range, so a change of format breaks the test loudly and does not leave a
    // case running on undamaged text.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Some of these files still parse and fail only on trust. With version 9 in place of 2 the
    // document is well formed, but its signature covers version 2; with the stranger as root the
    // document is untouched, but the named root never signed it.
    const std::vector<Case> cases = {
        {"empty", [] { return std::string(); }},
        {"another format", [&] { return replaced("telvora-keys-store-v1", "telvora-keys-store-v2"); }},
        {"no validators", [&] { return replaced("etag=\"5f-1a\"\n", ""); }},
        {"threshold 0", [&] { return replaced("root_threshold=1", "root_threshold=0"); }},
        {"threshold above the root", [&] { return replaced("root_threshold=1", "root_threshold=2"); }},
        {"another root", [&] { return replaced("root_keys=" + root.PublicBase64(), "root_keys=" + stranger.PublicBase64()); }},
        {"no revoked keys line", [&] { return replaced("revoked_keys=" + stranger.PublicBase64() + "\n", ""); }},
        {"a document the root did not sign", [&] { return KeysStoreText(Kept(2, stranger)); }},
        {"a changed document", [&] { return replaced("\"version\": 2", "\"version\": 9"); }},
        {"not a document", [&] { return good.substr(0, good.find('{')) + "{}"; }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        WriteFile(file, test.contents());
        // The log gathers lines over the whole loop, so only the difference counts. Two loads from
        // one store must add a single line: the damage is reported once, not on each read.
        const size_t before = log.Count("Kept keys document:");
        const KeysStore store(file);
        EXPECT_FALSE(store.Load());
        EXPECT_FALSE(store.Load());
        EXPECT_EQ(log.Count("Kept keys document:") - before, 1u) << log.Text();
        EXPECT_FALSE(log.Contains(root.PublicBase64()));
    }
    // The untouched text loads, so the cases above were refused for the change each one made and
    // not for a fault they all shared.
    WriteFile(file, good);
    EXPECT_TRUE(KeysStore(file).Load()) << log.Text();
}

} // namespace
