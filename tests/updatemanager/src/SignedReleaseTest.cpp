// Signed releases through the update manager: with trusted keys given to its
// constructor, a release is used only when the verifier passes it, and a
// refused one is never fetched; an answer kept for a conditional request is
// checked again whenever it is used.
#include "ManagerFixture.h"

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "download/FileChecksum.h"
#include "http/KeptAnswers.h"
#include "trust/InstalledVersions.h"
#include "trust/ReleaseSignature.h"
#include "support/ReleaseTestKeys.h"

namespace fs = boost::filesystem;
using namespace Telvora::UpdateManager;
using boost::log::trivial::error;

namespace ManagerTests {
namespace {

// Well inside the longest validity the verifier accepts (366 days).
const std::string kInAMonth = TestSupport::ExpiresIn(std::chrono::hours(24 * 30));

class SignedReleaseTest : public ManagerTest
{
protected:
    // A release of `sku` whose installer is `content`, signed with `key` until
    // `expires`; the caller may change its fields afterwards.
    // `before` may change the release (and so what is signed) before signing.
    Release Signed(const std::string& sku, const std::string& version, const std::string& content,
                   const std::string& expires = kInAMonth, const std::function<void(Release&)>& before = {})
    {
        Release release(sku, version, sku + "-setup.sh", content);
        release.checksum = TestSupport::Md5Hex(content);
        release.sha256 = TestSupport::Sha256Hex(content);
        release.expires = expires;
        if (before)
            before(release);
        SignedRelease fields;
        fields.sku = sku;
        fields.version = version;
        fields.size = release.announcedSize != 0 ? release.announcedSize : content.size();
        fields.sha256 = release.sha256;
        fields.md5 = release.checksum;
        fields.expires = expires;
        fields.rolloutPercent = release.rolloutPercent;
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
    ASSERT_EQ(manager->GetProduct("signed").status, ProductStatus::UpdateNeeded);
    EXPECT_FALSE(log.Contains("Refusing the release"));
    EXPECT_EQ(manager->GetReleaseCheck("signed"), ReleaseCheck::Passed);
    ASSERT_TRUE(manager->LaunchDownload("signed", true));
    ASSERT_TRUE(PumpUntil(*manager, [&] { return manager->GetProduct("signed").status == ProductStatus::InstallerAvailable; }));
    // The confirm file keeps the SHA-256 the file was held to.
    const std::string confirm = TestSupport::ReadFile(Staging("signed") / "signed-setup.sh.confirm");
    EXPECT_NE(confirm.find("\"sha256\": \"" + TestSupport::Sha256Hex("#!/bin/sh\nexit 0\n") + "\""), std::string::npos)
        << confirm;
}

// A record that passes the verifier still holds the download to what it signed.
TEST_F(SignedReleaseTest, DownloadThatIsNotTheSignedFileFails)
{
    const std::string content = "#!/bin/sh\nexit 0\n";
    struct Case
    {
        const char* name;
        std::function<void(Release&)> sign; // what the maker signed instead of the file's truth
        std::string record;                  // the error record of the download
    };
    const std::vector<Case> cases = {
        {"sha256", [](Release& r) { r.sha256 = std::string(64, 'a'); }, "The SHA-256 of "},
        {"size", [&](Release& r) { r.announcedSize = content.size() - 1; }, "The server announces "},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string sku = std::string("mismatch-") + test.name;
        Publish(Signed(sku, "2.0.0", content, kInAMonth, test.sign));
        auto manager = KeyedManager(sku);
        ASSERT_EQ(manager->GetProduct(sku).status, ProductStatus::UpdateNeeded) << log.Text();
        ASSERT_TRUE(manager->LaunchDownload(sku, true));
        EXPECT_TRUE(PumpUntil(*manager, [&] { return manager->GetProduct(sku).status == ProductStatus::DownloadFailed; }));
        EXPECT_TRUE(log.Contains(test.record)) << log.Text();
        EXPECT_FALSE(fs::exists(Staging(sku) / (sku + "-setup.sh.confirm")));
        // The MD5 in the record is the file's: only the signed fields tell the difference.
        EXPECT_FALSE(log.Contains("The checksum of ")) << log.Text();
    }
}

TEST_F(SignedReleaseTest, RefusedReleasesAreNeverFetched)
{
    struct Case
    {
        const char* name;
        std::function<void(Release&)> change; // applied after signing
        std::string expires;
        std::string check;                     // the start of the refusal's check
    };
    const std::vector<Case> cases = {
        {"unsigned", [](Release& r) { r.signature.clear(); r.expires.clear(); }, kInAMonth, "missing signature"},
        {"version", [](Release& r) { r.version = "2.0.1"; }, kInAMonth, "no trusted key"},
        {"size", [](Release& r) { r.announcedSize = r.content.size() + 1; }, kInAMonth, "no trusted key"},
        {"sha256", [](Release& r) { r.sha256[0] = r.sha256[0] == 'a' ? 'b' : 'a'; }, kInAMonth, "no trusted key"},
        {"expired", [](Release&) {}, "2001-01-01T00:00:00Z", "expired"},
        {"valid for too long", [](Release&) {}, TestSupport::ExpiresIn(std::chrono::hours(24 * 367)),
         "expiry too far"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string sku = std::string("refused-") + test.name;
        Release release = Signed(sku, "2.0.0", "#!/bin/sh\nexit 0\n", test.expires);
        test.change(release);
        Publish(release);

        auto manager = KeyedManager(sku);
        EXPECT_EQ(manager->GetProduct(sku).status, ProductStatus::Unknown);
        EXPECT_EQ(log.Count("Refusing the release of " + sku + ": " + test.check), 1u) << log.Text();
        EXPECT_FALSE(log.Contains(key.PublicBase64()));
        EXPECT_EQ(ReleaseCheckName(manager->GetReleaseCheck(sku)), test.check);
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
    EXPECT_EQ(manager->GetProduct("plain").status, ProductStatus::UpdateNeeded);
    EXPECT_FALSE(log.Contains("Refusing the release"));
    EXPECT_EQ(manager->GetReleaseCheck("plain"), ReleaseCheck::NotChecked) << "nothing is checked without keys";
}

// A manager made without keys says once, right after its start, that it takes
// releases unsigned; one made with a key says nothing of the kind.
TEST_F(SignedReleaseTest, UnsignedBuildIsLoggedOnceAtStart)
{
    const std::string warning = "Unsigned build: releases are accepted without a signature";
    struct Case
    {
        const char* name;
        std::vector<std::string> keys;
        int warnings;
    };
    const Case cases[] = {{"no keys", {}, 1}, {"a trusted key", {key.PublicBase64()}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = log.Records().size();
        auto manager = MakeManager("", c.keys);
        manager->SetProducts({"absent"});
        manager->RefreshProduct("absent");
        manager.reset();
        const std::vector<TestSupport::LogRecord> records = log.Records();
        std::vector<TestSupport::LogRecord> mine(records.begin() + static_cast<std::ptrdiff_t>(before), records.end());
        int found = 0;
        for (size_t i = 0; i < mine.size(); ++i) {
            if (mine[i].message.find("Unsigned build") == std::string::npos)
                continue;
            ++found;
            EXPECT_EQ("app", mine[i].channel);
            EXPECT_EQ(boost::log::trivial::warning, mine[i].severity);
            EXPECT_EQ(warning, mine[i].message);
            ASSERT_GT(i, 0u);
            EXPECT_EQ("Initialize UpdateManager", mine[i - 1].message);
        }
        EXPECT_EQ(c.warnings, found) << log.Text();
    }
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
        EXPECT_EQ(manager->GetProduct("kept").status, test.refused ? ProductStatus::Unknown : ProductStatus::UpdateNeeded);
        EXPECT_EQ(log.Count("Refusing the release of kept: rollback") - before, test.refused ? 1u : 0u)
            << log.Text();
    }
}

// Whichever way a download starts (asked for, or a pending one resumed), the
// release is checked again first: a record that became invalid is not fetched.
TEST_F(SignedReleaseTest, LaunchingADownloadChecksTheReleaseAgain)
{
    struct Case
    {
        const char* sku;
        bool partialFile; // a download left part way, pending on this run
        std::function<void(UpdateManager&)> launch;
    };
    const std::vector<Case> cases = {
        {"asked", false, [](UpdateManager& m) { EXPECT_FALSE(m.LaunchDownload("asked", false)); }},
        {"pending", true, [](UpdateManager& m) { m.LaunchPendingDownloads(); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.sku);
        const std::string sku = test.sku;
        const std::string content = "#!/bin/sh\nexit 0\n";
        Publish(Signed(sku, "2.0.0", content));
        if (test.partialFile)
            TestSupport::WriteFile(Staging(sku) / (sku + "-setup.sh"), content.substr(0, 5));
        auto manager = KeyedManager(sku);
        ASSERT_EQ(manager->GetProduct(sku).status, test.partialFile ? ProductStatus::DownloadPaused : ProductStatus::UpdateNeeded);
        // A newer version installed meanwhile (by another updater of this product).
        ASSERT_TRUE(InstalledVersions().Record(sku, "2.5.0"));
        test.launch(*manager);
        EXPECT_TRUE(log.Has("download", error,
                            "Refusing the release of " + sku + ": rollback: 2.0.0 is older than the installed 2.5.0"))
            << log.Text();
        EXPECT_EQ(manager->GetProduct(sku).status, ProductStatus::DownloadFailed);
        EXPECT_EQ(manager->GetReleaseCheck(sku), ReleaseCheck::Rollback);
        manager.reset();
        EXPECT_FALSE(InstallerRequested(sku)) << server->AccessLog();
    }
}

// Whichever way an install starts, the release is checked again when the
// install is submitted: a downloaded installer whose release became invalid
// meanwhile (here a newer version installed by another updater) is not run.
TEST_F(SignedReleaseTest, LaunchingAnInstallChecksTheReleaseAgain)
{
    struct Case
    {
        const char* sku;
        std::function<void(UpdateManager&)> launch;
    };
    const std::vector<Case> cases = {
        {"asked", [](UpdateManager& m) { ASSERT_TRUE(m.LaunchInstall("asked", true)); }},
        {"pending", [](UpdateManager& m) { m.LaunchPendingDownloads(); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.sku);
        const std::string sku = test.sku;
        const fs::path record = home / (sku + "-args.txt");
        std::unique_ptr<UpdateManager> manager;
        ASSERT_TRUE(MakeManagerWithInstaller(Signed(sku, "2.0.0", InstallerScript(record, 0)), manager,
                                             {{key.PublicBase64()}, {}}));
        ASSERT_TRUE(InstalledVersions().Record(sku, "2.5.0"));
        test.launch(*manager);
        ASSERT_TRUE(PumpUntil(*manager, [&] { return manager->GetProduct(sku).status == ProductStatus::Error; }))
            << log.Text();
        EXPECT_TRUE(log.Has("install", error,
                            "Refusing the release of " + sku + ": rollback: 2.0.0 is older than the installed 2.5.0"))
            << log.Text();
        EXPECT_EQ(manager->GetReleaseCheck(sku), ReleaseCheck::Rollback);
        manager.reset();
        EXPECT_FALSE(fs::exists(record)) << "the installer was started";
    }
}

TEST_F(SignedReleaseTest, SuccessfulInstallRecordsTheVersion)
{
    const fs::path record = home / "installer-args.txt";
    std::unique_ptr<UpdateManager> manager;
    ASSERT_TRUE(MakeManagerWithInstaller(Signed("done", "3.1.0", InstallerScript(record, 0)), manager,
                                         {{key.PublicBase64()}, {}}));
    ASSERT_TRUE(manager->LaunchInstall("done", true));
    EXPECT_EQ(InstalledVersions().Read("done"), "");
    ASSERT_TRUE(PumpUntil(*manager, [&] { return log.Contains("complete with status install complete"); }, true));
    EXPECT_EQ(InstalledVersions().Read("done"), "3.1.0");
}

} // namespace
} // namespace ManagerTests

namespace ManagerTests {
namespace {

// The answer for `sku` kept in the user's state for conditional requests.
fs::path KeptAnswerOf(const std::string& sku) { return KeptAnswers().FileOf(sku); }

// An answer taken is kept with its validators; the next refresh asks for it
// conditionally, and on the server's 304 the kept answer is checked again as
// if it had just come: the same release, the signature passed again. A new
// release published in the same second still comes whole.
TEST_F(SignedReleaseTest, AnUnchangedAnswerCostsA304AndIsCheckedAgain)
{
    const std::string request = "\"GET /api/resources/soft/cond/windows/latest HTTP/1.1\" ";
    Publish(Signed("cond", "2.0.0", "#!/bin/sh\nexit 0\n"));
    auto manager = KeyedManager("cond");
    ASSERT_TRUE(server->AccessLogHas(request + "200"));
    ASSERT_TRUE(fs::exists(KeptAnswerOf("cond")));
    const ProductSnapshot first = manager->GetProduct("cond");

    manager->RefreshProduct("cond");
    ASSERT_TRUE(server->AccessLogHas(request + "304")) << server->AccessLog();
    const ProductSnapshot second = manager->GetProduct("cond");
    EXPECT_EQ(second.latestVersion, "2.0.0");
    EXPECT_EQ(second.status, first.status);
    EXPECT_EQ(second.installerUrl, first.installerUrl);
    EXPECT_EQ(second.checksum, first.checksum);
    EXPECT_EQ(manager->GetReleaseCheck("cond"), ReleaseCheck::Passed);
    EXPECT_TRUE(log.Contains("The answer for cond has not changed since it was kept"));

    Publish(Signed("cond", "3.0.0", "#!/bin/sh\nexit 0\n"));
    manager->RefreshProduct("cond");
    EXPECT_EQ(manager->GetProduct("cond").latestVersion, "3.0.0") << server->AccessLog();
}

// A staged rollout is part of what the maker signs: a record whose percentage
// was raised (or dropped) after signing is refused, the signed one is taken.
TEST_F(SignedReleaseTest, TheRolloutIsSignedWithTheRelease)
{
    const struct
    {
        const char* signedAs;
        const char* published;
        ReleaseCheck check;
    } cases[] = {
        {"0", "100", ReleaseCheck::NoTrustedKey},
        {"0", "", ReleaseCheck::NoTrustedKey},
        {"", "0", ReleaseCheck::NoTrustedKey},
        {"100", "100", ReleaseCheck::Passed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("signed as \"") + c.signedAs + "\", published as \"" + c.published + "\"");
        const std::string percent = c.signedAs;
        Release release = Signed("roll", "2.0.0", "#!/bin/sh\nexit 0\n", kInAMonth,
                                 [&](Release& r) { r.rolloutPercent = percent; });
        release.rolloutPercent = c.published;
        Publish(release);
        auto manager = KeyedManager("roll");
        EXPECT_EQ(manager->GetReleaseCheck("roll"), c.check);
        EXPECT_EQ(manager->GetProduct("roll").latestVersion, c.check == ReleaseCheck::Passed ? "2.0.0" : "");
    }
}

// What is kept is not trusted for being kept: a kept answer changed on disk
// (here a newer version written into it) is refused by the signature when the
// server's 304 brings it back, is forgotten, and the next request is whole.
// Nor is a kept answer ever used when the server cannot be reached.
TEST_F(SignedReleaseTest, AKeptAnswerIsNeverTakenOnItsOwnWord)
{
    Publish(Signed("cond", "2.0.0", "#!/bin/sh\nexit 0\n"));
    auto manager = KeyedManager("cond");
    const fs::path kept = KeptAnswerOf("cond");
    std::string text = TestSupport::ReadFile(kept);
    const size_t at = text.find("\"2.0.0\"");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 7, "\"9.0.0\"");
    TestSupport::WriteFile(kept, text);

    manager->RefreshProduct("cond");
    EXPECT_EQ(manager->GetReleaseCheck("cond"), ReleaseCheck::NoTrustedKey);
    EXPECT_NE(manager->GetProduct("cond").latestVersion, "9.0.0");
    EXPECT_FALSE(fs::exists(kept));

    manager->RefreshProduct("cond");
    EXPECT_EQ(manager->GetReleaseCheck("cond"), ReleaseCheck::Passed);
    EXPECT_EQ(manager->GetProduct("cond").latestVersion, "2.0.0");
    ASSERT_TRUE(fs::exists(kept));

    server.reset();
    manager->RefreshProduct("cond");
    EXPECT_EQ(manager->GetProduct("cond").latestVersion, "") << "the kept answer stands in for no server";
    EXPECT_TRUE(log.Contains("Could not connect to resources server."));
}

} // namespace
} // namespace ManagerTests
