// Release keys that come from the keys document, end to end: a real update
// manager given root keys, against nginx serving what the maker's tool
// (tools/publish-release keys) wrote, with releases signed by keys made by the
// openssl command line.
#include "ManagerFixture.h"

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/ReleaseTestKeys.h"
#include "trust/InstalledVersions.h"
#include "trust/KeysStore.h"
#include "trust/ReleaseSignature.h"

namespace fs = boost::filesystem;
using namespace Telvora::UpdateManager;
using TestSupport::ProcessResult;
using TestSupport::RunProcess;

namespace ManagerTests {
namespace {

const std::string kInAMonth = TestSupport::ExpiresIn(std::chrono::hours(24 * 30));
const std::string kInstaller = "#!/bin/sh\nexit 0\n";

// A key pair of the maker's, as the documentation makes it: the private key
// and the public key in PEM, and the public key as the build takes it.
struct MakerKey
{
    fs::path privatePem;
    fs::path publicPem;
    std::string base64;
};

class KeysDocumentFlowTest : public ManagerTest
{
protected:
    MakerKey MakeKey(const std::string& name)
    {
        MakerKey key{keyFolder / (name + ".pem"), keyFolder / (name + ".pub"), ""};
        const ProcessResult made = Run({"/usr/bin/openssl", "genpkey", "-algorithm", "ed25519", "-out", key.privatePem.string()});
        EXPECT_EQ(made.exitCode, 0) << made.errors;
        const ProcessResult exported =
            Run({"/usr/bin/openssl", "pkey", "-in", key.privatePem.string(), "-pubout", "-out", key.publicPem.string()});
        EXPECT_EQ(exported.exitCode, 0) << exported.errors;
        key.base64 = TestSupport::TestSigningKey(key.privatePem.string()).PublicBase64();
        return key;
    }

    static ProcessResult Run(const std::vector<std::string>& argv)
    {
        // Generous: the tool starts several short programs, and test machines are busy.
        return RunProcess(argv, {}, std::chrono::seconds(120));
    }

    // Writes the keys document with the maker's tool; `expires` defaults to a month away.
    void PublishKeys(int version, const std::vector<const MakerKey*>& releaseKeys,
                     const std::vector<const MakerKey*>& signers, const std::vector<const MakerKey*>& newRoot = {},
                     const std::string& expires = kInAMonth, int newThreshold = 0)
    {
        std::vector<std::string> argv{"/bin/bash", std::string(TEST_TOOLS_DIR) + "/publish-release", "keys", "--root",
                                      webRoot.Str(), "--version", std::to_string(version), "--expires", expires};
        for (const MakerKey* key : releaseKeys)
            argv.insert(argv.end(), {"--release-key", key->publicPem.string()});
        for (const MakerKey* key : signers)
            argv.insert(argv.end(), {"--sign-with", key->privatePem.string()});
        for (const MakerKey* key : newRoot)
            argv.insert(argv.end(), {"--new-root-key", key->publicPem.string()});
        if (newThreshold != 0)
            argv.insert(argv.end(), {"--new-threshold", std::to_string(newThreshold)});
        const ProcessResult published = Run(argv);
        ASSERT_EQ(published.exitCode, 0) << published.output << published.errors;
        NewTimestamp();
    }

    // nginx's ETag is the file's time (in seconds) and size: two documents of
    // one size written within a second would look the same to a conditional
    // request. Each one written here gets a time of its own.
    void NewTimestamp()
    {
        fs::last_write_time(webRoot / "api/keys/latest", std::time(nullptr) - 3600 + (++stamps));
    }

    // Release `version` of `sku` whose installer is `content`, signed with `key`.
    static Release SignedWith(const MakerKey& key, const std::string& sku, const std::string& version = "2.0.0",
                              const std::string& content = kInstaller)
    {
        Release release(sku, version, sku + "-setup.sh", content);
        release.checksum = TestSupport::Md5Hex(content);
        release.sha256 = TestSupport::Sha256Hex(content);
        release.expires = kInAMonth;
        SignedRelease fields;
        fields.sku = sku;
        fields.version = version;
        fields.size = content.size();
        fields.sha256 = release.sha256;
        fields.md5 = release.checksum;
        fields.expires = release.expires;
        TestSupport::TestSigningKey(key.privatePem.string()).SignRelease(fields);
        release.signature = fields.signature;
        return release;
    }

    // A manager trusting `roots` (and the release keys `builtIn`) that tracks `sku`, refreshed once.
    std::unique_ptr<UpdateManager> Refreshed(const std::string& sku, const std::vector<const MakerKey*>& roots,
                                             unsigned threshold = 1, const std::vector<std::string>& builtIn = {})
    {
        std::vector<std::string> rootKeys;
        for (const MakerKey* key : roots)
            rootKeys.push_back(key->base64);
        auto manager = MakeManager("", builtIn, rootKeys, threshold);
        manager->SetProducts({sku});
        manager->RefreshProduct(sku);
        return manager;
    }

    // No record shows any key's text.
    void ExpectNoKeyText(const std::vector<const MakerKey*>& keys)
    {
        for (const MakerKey* key : keys)
            EXPECT_FALSE(log.Contains(key->base64)) << log.Text();
    }

    TestSupport::TempDir keyFolder{"maker-keys"};
    int stamps = 0;
};

// A listed release key's release installs; once a newer document drops the
// key its releases are refused at once, and replaying the older document does
// not bring the key back.
TEST_F(KeysDocumentFlowTest, RemovedReleaseKeyIsRevokedAndReplayDoesNotRestoreIt)
{
    const MakerKey root = MakeKey("root");
    const MakerKey first = MakeKey("release-1");
    const MakerKey second = MakeKey("release-2");
    PublishKeys(1, {&first}, {&root});
    const std::string older = TestSupport::ReadFile(webRoot / "api/keys/latest");

    std::unique_ptr<UpdateManager> manager;
    const fs::path record = home / "installer-args.txt";
    const Release release = SignedWith(first, "rotated", "2.0.0", InstallerScript(record, 0));
    InstallerOptions options;
    options.rootKeys = {root.base64};
    ASSERT_TRUE(MakeManagerWithInstaller(release, manager, options));
    EXPECT_TRUE(log.Contains("Keys document version 1 taken")) << log.Text();
    const ProductSnapshot listed = manager->GetProduct("rotated");
    EXPECT_EQ(listed.releaseCheck, ReleaseCheck::Passed);
    EXPECT_TRUE(listed.releaseKeyCurrent);
    EXPECT_EQ(listed.keysVersion, 1u);
    EXPECT_EQ(listed.keysExpires, kInAMonth);
    ASSERT_TRUE(manager->LaunchInstall("rotated", true));
    ASSERT_TRUE(PumpUntil(*manager, [&] { return log.Contains("complete with status install complete"); }, true))
        << log.Text();
    EXPECT_EQ(InstalledVersions().Read("rotated"), "2.0.0");
    manager.reset();

    // Version 2 lists the second key only: the first key's next release is refused.
    PublishKeys(2, {&second}, {&root});
    Publish(SignedWith(first, "rotated", "2.1.0"));
    manager = Refreshed("rotated", {&root});
    EXPECT_EQ(manager->GetProduct("rotated").status, ProductStatus::Unknown);
    EXPECT_EQ(log.Count("Refusing the release of rotated: revoked key: the keys document no longer lists the key "
                        "that signed it"),
              1u)
        << log.Text();
    EXPECT_EQ(manager->GetReleaseCheck("rotated"), ReleaseCheck::RevokedKey);
    EXPECT_EQ(manager->GetProduct("rotated").keysVersion, 2u);

    // The older document served again is refused, and the key stays revoked.
    TestSupport::WriteFile(webRoot / "api/keys/latest", older);
    NewTimestamp();
    manager = Refreshed("rotated", {&root});
    EXPECT_EQ(log.Count("Refusing the keys document: rollback: version 1 is below the kept version 2"), 1u)
        << log.Text();
    EXPECT_EQ(manager->GetProduct("rotated").status, ProductStatus::Unknown);
    EXPECT_EQ(log.Count("Refusing the release of rotated: revoked key"), 2u) << log.Text();
    EXPECT_EQ(manager->GetProduct("rotated").keysVersion, 2u);

    // The second key's release passes.
    Publish(SignedWith(second, "rotated", "2.1.0"));
    manager = Refreshed("rotated", {&root});
    EXPECT_EQ(manager->GetReleaseCheck("rotated"), ReleaseCheck::Passed) << log.Text();
    EXPECT_EQ(manager->GetProduct("rotated").latestVersion, "2.1.0");
    EXPECT_TRUE(manager->GetProduct("rotated").releaseKeyCurrent);
    ExpectNoKeyText({&root, &first, &second});
}

// A document that the trusted root does not vouch for, or that has expired,
// is refused with one record naming the check, and vouches for nothing.
TEST_F(KeysDocumentFlowTest, DocumentsTheRootDoesNotVouchForAreRefused)
{
    const MakerKey root = MakeKey("root");
    const MakerKey secondRoot = MakeKey("root-2");
    const MakerKey stranger = MakeKey("stranger");
    const MakerKey release = MakeKey("release");
    struct Case
    {
        const char* name;
        std::vector<const MakerKey*> signers;
        unsigned threshold; // of the manager's two root keys
        std::string expires;
        std::string check; // the refusal's check, with its detail
    };
    const std::vector<Case> cases = {
        {"signed by a key that is not a root key", {&stranger}, 1, kInAMonth, "too few root signatures: 0 of the 1 needed"},
        {"below the threshold", {&root}, 2, kInAMonth, "too few root signatures: 1 of the 2 needed"},
        {"expired", {&root, &secondRoot}, 2, "2001-01-01T00:00:00Z", "expired: since 2001-01-01T00:00:00Z"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        boost::system::error_code ignored;
        fs::remove(KeysStore::DefaultFile(), ignored);
        const std::string sku = "refused-doc";
        PublishKeys(1, {&release}, test.signers, {}, test.expires);
        Publish(SignedWith(release, sku));
        const size_t before = log.Count("Refusing the keys document: " + test.check);
        auto manager = Refreshed(sku, {&root, &secondRoot}, test.threshold);
        EXPECT_EQ(log.Count("Refusing the keys document: " + test.check) - before, 1u) << log.Text();
        EXPECT_EQ(manager->GetProduct(sku).status, ProductStatus::Unknown);
        EXPECT_EQ(manager->GetProduct(sku).keysVersion, 0u);
        EXPECT_EQ(ReleaseCheckName(manager->GetReleaseCheck(sku)), std::string("no trusted key"));
        EXPECT_FALSE(fs::exists(KeysStore::DefaultFile()));
    }
    ExpectNoKeyText({&root, &secondRoot, &stranger, &release});
}

// A rotation of the root signed by the old and the new root keys is taken;
// from then on the old root alone vouches for nothing.
TEST_F(KeysDocumentFlowTest, RootRotationNeedsOldAndNewRootAndRetiresTheOld)
{
    const MakerKey oldRoot = MakeKey("old-root");
    const MakerKey newRoot = MakeKey("new-root");
    const MakerKey release = MakeKey("release");
    const MakerKey later = MakeKey("later-release");

    // Signed by the old root only, a rotation is refused.
    PublishKeys(1, {&release}, {&oldRoot}, {&newRoot});
    Publish(SignedWith(release, "rooted"));
    auto manager = Refreshed("rooted", {&oldRoot});
    EXPECT_EQ(log.Count("Refusing the keys document: too few signatures of the new root: 0 of the 1 needed"), 1u)
        << log.Text();
    EXPECT_EQ(manager->GetProduct("rooted").status, ProductStatus::Unknown);

    // Signed by both, it is taken.
    PublishKeys(1, {&release}, {&oldRoot, &newRoot}, {&newRoot});
    manager = Refreshed("rooted", {&oldRoot});
    EXPECT_EQ(manager->GetProduct("rooted").status, ProductStatus::UpdateNeeded) << log.Text();

    // A later document signed by the old root alone is refused.
    PublishKeys(2, {&later}, {&oldRoot});
    Publish(SignedWith(later, "rooted"));
    manager = Refreshed("rooted", {&oldRoot});
    EXPECT_EQ(log.Count("Refusing the keys document: too few root signatures: 0 of the 1 needed"), 1u) << log.Text();
    EXPECT_EQ(manager->GetProduct("rooted").status, ProductStatus::Unknown);
    EXPECT_EQ(manager->GetProduct("rooted").keysVersion, 1u);

    // Signed by the new root, without listing the root again, it is taken.
    PublishKeys(2, {&later}, {&newRoot});
    manager = Refreshed("rooted", {&oldRoot});
    EXPECT_EQ(manager->GetProduct("rooted").status, ProductStatus::UpdateNeeded) << log.Text();
    EXPECT_EQ(manager->GetProduct("rooted").keysVersion, 2u);
    ExpectNoKeyText({&oldRoot, &newRoot, &release, &later});
}

// With root keys built in but no document on the server, a release signed by
// a built-in release key still installs, and nothing else is trusted.
TEST_F(KeysDocumentFlowTest, BuiltInReleaseKeyWorksWithoutAnyDocument)
{
    const MakerKey root = MakeKey("root");
    const MakerKey builtIn = MakeKey("built-in");
    const MakerKey other = MakeKey("other");
    const fs::path record = home / "installer-args.txt";
    const Release release = SignedWith(builtIn, "plain", "3.0.0", InstallerScript(record, 0));

    std::unique_ptr<UpdateManager> manager;
    InstallerOptions options;
    options.keys = {builtIn.base64};
    options.rootKeys = {root.base64};
    ASSERT_TRUE(MakeManagerWithInstaller(release, manager, options));
    EXPECT_TRUE(log.Contains("No keys document on the server: only the built-in release keys are trusted"))
        << log.Text();
    const ProductSnapshot product = manager->GetProduct("plain");
    EXPECT_EQ(product.keysVersion, 0u);
    EXPECT_FALSE(product.releaseKeyCurrent);
    ASSERT_TRUE(manager->LaunchInstall("plain", true));
    ASSERT_TRUE(PumpUntil(*manager, [&] { return log.Contains("complete with status install complete"); }, true))
        << log.Text();
    EXPECT_EQ(InstalledVersions().Read("plain"), "3.0.0");
    manager.reset();

    // Root keys alone still make a signed manager: an unsigned or foreign release is refused.
    Publish(SignedWith(other, "foreign"));
    manager = Refreshed("foreign", {&root});
    EXPECT_FALSE(log.Contains("Unsigned build"));
    EXPECT_EQ(log.Count("Refusing the release of foreign: no trusted key"), 1u) << log.Text();
}

// The document is asked for conditionally on the kept copy: unchanged, it
// costs a 304 and stays trusted; gone from the server, the kept copy stays.
TEST_F(KeysDocumentFlowTest, KeptDocumentIsAskedForConditionallyAndOutlivesA404)
{
    const MakerKey root = MakeKey("root");
    const MakerKey release = MakeKey("release");
    PublishKeys(1, {&release}, {&root});
    Publish(SignedWith(release, "kept"));
    auto manager = Refreshed("kept", {&root});
    ASSERT_EQ(manager->GetProduct("kept").status, ProductStatus::UpdateNeeded) << log.Text();
    manager->RefreshProduct("kept");
    EXPECT_TRUE(server->AccessLogHas("\"GET /api/keys/latest HTTP/1.1\" 304")) << server->AccessLog();
    EXPECT_TRUE(log.Contains("Keys document: version 1 is still current")) << log.Text();
    EXPECT_EQ(manager->GetProduct("kept").status, ProductStatus::UpdateNeeded);
    manager.reset();

    fs::remove(webRoot / "api/keys/latest");
    manager = Refreshed("kept", {&root});
    EXPECT_TRUE(log.Contains("No keys document on the server: keeping version 1")) << log.Text();
    EXPECT_EQ(manager->GetProduct("kept").status, ProductStatus::UpdateNeeded);
    EXPECT_TRUE(manager->GetProduct("kept").releaseKeyCurrent);
    ExpectNoKeyText({&root, &release});
}

} // namespace
} // namespace ManagerTests
