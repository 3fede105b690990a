// Signed releases through the update manager: with trusted keys given to its
// constructor, a release is used only when the verifier passes it, and a
// refused one is never fetched.
#include "ManagerFixture.h"

#include <boost/filesystem/operations.hpp>
#include <functional>
#include <openssl/evp.h>

#include "download/FileChecksum.h"
#include "http/InstalledVersions.h"
#include "http/ReleaseSignature.h"
#include "support/ReleaseTestKeys.h"

namespace fs = boost::filesystem;
using namespace Telvora::UpdateManager;
using boost::log::trivial::error;

namespace ManagerTests {
namespace {

const char* const kFarFuture = "2999-01-01T00:00:00Z";

std::string DigestHex(const std::string& content, const EVP_MD* type)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(content.data(), content.size(), digest, &length, type, nullptr) != 1)
        throw std::runtime_error("cannot hash");
    static const char* const hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

class SignedReleaseTest : public ManagerTest
{
protected:
    // A release of `sku` whose installer is `content`, signed with `key` until
    // `expires`; the caller may change its fields afterwards.
    Release Signed(const std::string& sku, const std::string& version, const std::string& content,
                   const std::string& expires = kFarFuture)
    {
        Release release(sku, version, sku + "-setup.sh", content);
        release.checksum = DigestHex(content, EVP_md5());
        release.sha256 = DigestHex(content, EVP_sha256());
        release.expires = expires;
        SignedRelease fields;
        fields.sku = sku;
        fields.version = version;
        fields.size = content.size();
        fields.sha256 = release.sha256;
        fields.md5 = release.checksum;
        fields.expires = expires;
        key.SignRelease(fields);
        release.signature = fields.signature;
        return release;
    }

    std::unique_ptr<UpdateManager> KeyedManager(const std::string& sku)
    {
        auto manager = MakeManager("", {key.PublicBase64()});
        manager->SetProducts({sku});
        manager->RefreshProduct(sku);
        return manager;
    }

    bool InstallerRequested(const std::string& sku) const
    {
        return server->AccessLog().find("GET /downloads/" + sku + "-setup.sh ") != std::string::npos;
    }

    TestSupport::TestSigningKey key;
};

TEST_F(SignedReleaseTest, SignedReleaseDownloadsAndVerifies)
{
    Publish(Signed("signed", "2.0.0", "#!/bin/sh\nexit 0\n"));
    auto manager = KeyedManager("signed");
    ASSERT_EQ(manager->GetProduct("signed").installer.GetStatus(), UpdateNeeded);
    EXPECT_FALSE(log.Contains("Refusing the release"));
    ASSERT_TRUE(manager->LaunchDownload("signed", true));
    EXPECT_TRUE(PumpUntil(*manager, [&] { return manager->GetProduct("signed").installer.GetStatus() == InstallerAvailable; }));
}

TEST_F(SignedReleaseTest, RefusedReleasesAreNeverFetched)
{
    struct Case
    {
        const char* name;
        std::function<void(Release&)> change; // applied after signing
        const char* expires;
        std::string check;                     // the start of the refusal's check
    };
    const std::vector<Case> cases = {
        {"unsigned", [](Release& r) { r.signature.clear(); r.expires.clear(); }, kFarFuture, "missing signature"},
        {"version", [](Release& r) { r.version = "2.0.1"; }, kFarFuture, "no trusted key"},
        {"size", [](Release& r) { r.announcedSize = r.content.size() + 1; }, kFarFuture, "no trusted key"},
        {"sha256", [](Release& r) { r.sha256[0] = r.sha256[0] == 'a' ? 'b' : 'a'; }, kFarFuture, "no trusted key"},
        {"expired", [](Release&) {}, "2001-01-01T00:00:00Z", "expired"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string sku = std::string("refused-") + test.name;
        Release release = Signed(sku, "2.0.0", "#!/bin/sh\nexit 0\n", test.expires);
        test.change(release);
        Publish(release);

        auto manager = KeyedManager(sku);
        EXPECT_EQ(manager->GetProduct(sku).installer.GetStatus(), Unknown);
        EXPECT_EQ(log.Count("Refusing the release of " + sku + ": " + test.check), 1u) << log.Text();
        EXPECT_FALSE(log.Contains(key.PublicBase64()));
        EXPECT_FALSE(manager->LaunchDownload(sku, true));
        manager.reset();
        EXPECT_FALSE(InstallerRequested(sku)) << server->AccessLog();
    }
}

TEST_F(SignedReleaseTest, UnsignedReleaseIsUsedWithoutKeys)
{
    Release release = Signed("plain", "2.0.0", "#!/bin/sh\nexit 0\n");
    release.signature.clear();
    Publish(release);
    auto manager = MakeManager();
    manager->SetProducts({"plain"});
    manager->RefreshProduct("plain");
    EXPECT_EQ(manager->GetProduct("plain").installer.GetStatus(), UpdateNeeded);
    EXPECT_FALSE(log.Contains("Refusing the release"));
}

TEST_F(SignedReleaseTest, NoReleaseBelowTheRecordedVersion)
{
    struct Case
    {
        const char* published;
        bool refused;
    };
    const std::vector<Case> cases = {{"1.9.9", true}, {"2.0.0", false}, {"2.0.1", false}};
    ASSERT_TRUE(InstalledVersions().Record("kept", "2.0.0"));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.published);
        Publish(Signed("kept", test.published, "#!/bin/sh\nexit 0\n"));
        const size_t before = log.Count("Refusing the release of kept: rollback");
        auto manager = KeyedManager("kept");
        EXPECT_EQ(manager->GetProduct("kept").installer.GetStatus(), test.refused ? Unknown : UpdateNeeded);
        EXPECT_EQ(log.Count("Refusing the release of kept: rollback") - before, test.refused ? 1u : 0u)
            << log.Text();
    }
}

TEST_F(SignedReleaseTest, LaunchingADownloadChecksTheReleaseAgain)
{
    Publish(Signed("later", "2.0.0", "#!/bin/sh\nexit 0\n"));
    auto manager = KeyedManager("later");
    ASSERT_EQ(manager->GetProduct("later").installer.GetStatus(), UpdateNeeded);
    // A newer version installed meanwhile (by another updater of this product).
    ASSERT_TRUE(InstalledVersions().Record("later", "2.5.0"));
    EXPECT_FALSE(manager->LaunchDownload("later", false));
    EXPECT_TRUE(log.Has("download", error, "Refusing the release of later: rollback: 2.0.0 is older than the installed 2.5.0"));
    EXPECT_EQ(manager->GetProduct("later").installer.GetStatus(), DownloadFailed);
    manager.reset();
    EXPECT_FALSE(InstallerRequested("later")) << server->AccessLog();
}

TEST_F(SignedReleaseTest, SuccessfulInstallRecordsTheVersion)
{
    const fs::path record = home / "installer-args.txt";
    Publish(Signed("done", "3.1.0", InstallerScript(record, 0)));
    auto manager = KeyedManager("done");
    ASSERT_TRUE(manager->LaunchDownload("done", true));
    ASSERT_TRUE(PumpUntil(*manager, [&] { return manager->GetProduct("done").installer.GetStatus() == InstallerAvailable; }));
    ASSERT_TRUE(manager->LaunchInstall("done", true));
    EXPECT_EQ(InstalledVersions().Read("done"), "");
    ASSERT_TRUE(PumpUntil(*manager, [&] { return log.Contains("complete with status install complete"); }, true));
    EXPECT_EQ(InstalledVersions().Read("done"), "3.1.0");
}

} // namespace
} // namespace ManagerTests
