// The maker's tool and the updater agree on the signed text: a release signed
// by tools/publish-release with a key made by the openssl command line passes
// the verifier, read from the answer the tool wrote.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "http/ProductDescriptionFactory.h"
#include "http/ResourcesResponse.h"
#include "support/Process.h"
#include "support/ReleaseTestKeys.h"
#include "support/TempDir.h"
#include "trust/InstalledVersions.h"
#include "trust/ReleaseVerifier.h"

using namespace Telvora::UpdateManager;
using TestSupport::ProcessResult;
using TestSupport::ReadFile;
using TestSupport::RunProcess;
using TestSupport::TempDir;
using TestSupport::WriteFile;
namespace fs = boost::filesystem;
using Clock = std::chrono::system_clock;

namespace {

// 2027-01-01T00:00:00Z: before every expiry used below.
const Clock::time_point kSigningNow = Clock::time_point(std::chrono::seconds(1798761600));

// Each test gets its own folder, installer and Ed25519 key pair from SetUp, runs the tool through
// Publish, and then either reads the answer file back through ReadDescription or checks that no
// answer was written. The tool and the verifier share nothing here but the key pair and that file.
class PublishReleaseSignatureTest : public ::testing::Test
{
protected:
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs with a missing or
    // half-made key.
    void SetUp() override
    {
        WriteFile(installer, "#!/bin/sh\nexit 0\n# the demo installer\n");
        const ProcessResult made = Run({"/usr/bin/openssl", "genpkey", "-algorithm", "ed25519", "-out", key.string()});
        ASSERT_EQ(made.exitCode, 0) << made.errors;
        // The documented way to get the key the build is configured with.
        const ProcessResult exported =
            Run({"/bin/bash", "-c",
                 "set -o pipefail; openssl pkey -in \"$0\" -pubout -outform DER | tail -c 32 | base64",
                 key.string()});
        // With pipefail a failing openssl sets the exit code; without it the pipeline would report
        // only the success of base64. An Ed25519 public key in DER form ends with the 32 raw key
        // bytes, which is what tail keeps.
        ASSERT_EQ(exported.exitCode, 0) << exported.errors;
        // The line break that base64 prints has to go, because the verifier refuses a key text
        // that carries one. 32 bytes give 44 characters, too few for base64 to wrap, so the first
        // line is the whole key.
        publicKey = exported.output.substr(0, exported.output.find('\n'));
    }

    ProcessResult Run(const std::vector<std::string>& argv)
    {
        // Generous: the tool starts several short programs, and test machines are busy.
        return RunProcess(argv, {}, std::chrono::seconds(120));
    }

    // Returns the result unchecked, so that callers can expect success as well as refusal. The
    // options in extra follow the fixed ones.
    ProcessResult Publish(const std::vector<std::string>& extra)
    {
        std::vector<std::string> argv{"/bin/bash", std::string(TEST_TOOLS_DIR) + "/publish-release",
                                      "--root", web.string(), "--base-url", "http://127.0.0.1:9", "--sku", "demo",
                                      "--version", "2.0.0", "--installer", installer.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return Run(argv);
    }

    // The path follows from the sku given in Publish, so the two must change together. Tests also
    // take the absence of this file as proof that nothing was published.
    fs::path Answer() const { return web / "api/resources/soft/demo/windows/latest"; }

    // The published answer as the update manager reads it.
    ProductDescription ReadDescription()
    {
        std::istringstream in(ReadFile(Answer()));
        boost::property_tree::ptree tree;
        boost::property_tree::read_json(in, tree);
        const ResourcesResponse response(tree);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and so
        // don't compile in a function that returns one.
        EXPECT_TRUE(response.IsValid());
        ProductDescription description;
        ProductDescriptionFactory factory;
        EXPECT_TRUE(factory.Create("demo", "not_installed", response.GetResource(), description));
        return description;
    }

    // Must stay the first member: the initializers below build their paths from it, and members
    // are destroyed in reverse order, so the folder outlives whatever uses it.
    TempDir folder{"publish-signed"};
    fs::path installer = folder / "demo-setup-2.0.0.sh";
    fs::path key = folder / "maker.pem";
    fs::path web = folder / "www";
    std::string publicKey;
    // Nothing is recorded in this store by these tests, so the rollback guard has no installed
    // version to hold a release against.
    std::shared_ptr<InstalledVersions> installed =
        std::make_shared<InstalledVersions>(folder / "installed-versions.txt");
};

TEST_F(PublishReleaseSignatureTest, ASignedReleasePassesTheVerifier)
{
    // The loop reads these rows by position: the expiry must be at index 1, and a rollout must be
    // named at index 2 with its value at index 3.
    const std::vector<std::vector<std::string>> cases = {
        {"--expires", "2027-01-31T00:00:00Z"},
        // Digests are signed in lower case whatever the answer carries.
        {"--expires", "2027-06-30T12:30:00.250Z", "--checksum", "5D41402ABC4B2A76B9719D911017C592",
         "--min-os", "6.1", "--max-os", "10.0.19045", "--name", "D\xc3\xa9mo \"Pro\""},
        // A staged release: its percentage is signed with the rest.
        {"--expires", "2027-01-31T00:00:00Z", "--rollout", "10"},
        {"--expires", "2027-01-31T00:00:00Z", "--rollout", "0"},
    };
    for (const std::vector<std::string>& options : cases) {
        SCOPED_TRACE(options[1]);
        std::vector<std::string> extra{"--key", key.string()};
        extra.insert(extra.end(), options.begin(), options.end());
        const ProcessResult published = Publish(extra);
        ASSERT_EQ(published.exitCode, 0) << published.errors;

        const ProductDescription description = ReadDescription();
        // The tool works out the SHA-256 itself, as no row passes one: 32 bytes written as 64
        // hexadecimal digits.
        EXPECT_EQ(description.sha256.size(), 64u);
        // The expiry text has to come through unchanged, down to the fraction in .250Z, because
        // the signature covers the text and not the instant.
        EXPECT_EQ(description.expires, options[1]);
        const ReleaseVerifier verifier({publicKey}, installed);
        // The fixed clock keeps the verdict independent of the day the test runs. From 2027-01-01
        // the expiries lie 30 and about 180 days ahead, inside the 366 days the verifier allows.
        const ReleaseVerdict verdict = verifier.Verify(SignedReleaseOf(description), kSigningNow);
        EXPECT_TRUE(verdict.Passed()) << verdict.Message();

        // The same answer with the version raised no longer passes, nor with
        // its rollout widened, dropped or added.
        const bool staged = options.size() > 2 && options[2] == "--rollout";
        // For the row with rollout 10, options[2] is --rollout and the answer must carry "10". The
        // row with a checksum has --checksum there, so its percentage must be empty.
        EXPECT_EQ(description.rolloutPercent, staged ? options[3] : "");
        // Each edit really changes the record: 10 or 0 becomes 100 or empty, and an empty
        // percentage becomes 0. The last one shows that a rollout of 0 and no rollout at all are
        // signed as different texts.
        const std::vector<std::pair<const char*, std::function<void(ProductDescription&)>>> edits = {
            {"version", [](ProductDescription& d) { d.latestVersion = "2.0.1"; }},
            {"rollout widened", [](ProductDescription& d) { d.rolloutPercent = "100"; }},
            {"rollout dropped or added", [&](ProductDescription& d) { d.rolloutPercent = staged ? "" : "0"; }},
        };
        for (const auto& [name, edit] : edits) {
            ProductDescription edited = description;
            edit(edited);
            // The edited copy keeps the original signature, which is still well formed. The
            // verdict is therefore that no key matches, not that the signature is malformed.
            EXPECT_EQ(verifier.Verify(SignedReleaseOf(edited), kSigningNow).check, ReleaseCheck::NoTrustedKey) << name;
        }
    }
}

TEST_F(PublishReleaseSignatureTest, WithoutAKeyTheAnswerIsTodaysPlusItsSha256)
{
    const ProcessResult published = Publish({});
    ASSERT_EQ(published.exitCode, 0) << published.errors;
    const ProductDescription description = ReadDescription();

    const ProcessResult sum = Run({"/usr/bin/sha256sum", installer.string()});
    ASSERT_EQ(sum.exitCode, 0) << sum.errors;
    // sha256sum prints the 64 digits first and the file name after them, which gives a reference
    // value made without the tool.
    EXPECT_EQ(description.sha256, sum.output.substr(0, 64));
    EXPECT_EQ(description.signature, "");
    EXPECT_EQ(description.expires, "");
    const ReleaseVerifier verifier({publicKey}, installed);
    // The verifier does hold a key here, so the missing signature alone is what fails the unsigned
    // answer.
    EXPECT_EQ(verifier.Verify(SignedReleaseOf(description), kSigningNow).check, ReleaseCheck::MissingSignature);
}

TEST_F(PublishReleaseSignatureTest, RefusesToSignWhatTheUpdaterWouldRefuse)
{
    // The row with a line break in --min-os would forge a further line of the signed text. Three
    // of the rollout rows have no key, so the percentage is checked for unsigned releases too.
    const std::vector<std::vector<std::string>> cases = {
        {"--key", key.string()},                                          // no expiry
        {"--key", key.string(), "--expires", "2027-01-31"},
        {"--key", key.string(), "--expires", "2027-02-30T00:00:00Z"},
        {"--key", key.string(), "--expires", "2027-01-31T00:00:00+01:00"},
        {"--key", key.string(), "--expires", "2027-01-31T00:00:00Z", "--min-os", "6.1\nplatform_max_version=99"},
        {"--key", key.string(), "--expires", "2027-01-31T00:00:00Z", "--size", "12 MB"},
        {"--key", key.string(), "--expires", "2027-01-31T00:00:00Z", "--checksum", "not-an-md5"},
        {"--key", (folder / "missing.pem").string(), "--expires", "2027-01-31T00:00:00Z"},
        {"--rollout", "101"},
        {"--rollout", "07"},
        {"--rollout", "-1"},
        {"--key", key.string(), "--expires", "2027-01-31T00:00:00Z", "--rollout", "ten"},
    };
    for (const std::vector<std::string>& options : cases) {
        std::string joined;
        for (const std::string& option : options)
            joined += option + " ";
        SCOPED_TRACE(joined);
        const ProcessResult published = Publish(options);
        // Code 2 is the tool's refusal. Asking for exactly that keeps a crash or a script that
        // could not start from counting as one.
        EXPECT_EQ(published.exitCode, 2) << published.errors;
        // The rows share one folder, so an answer left behind by one row would also fail the rows
        // after it.
        EXPECT_FALSE(fs::exists(Answer()));
    }
}

// The tool holds the expiry to what the updater accepts: at most 366 days from
// the time of signing.
TEST_F(PublishReleaseSignatureTest, SignsForAtMost366Days)
{
    // One day over the limit here and one day under it below, so the seconds that pass while the
    // tool runs can't change either outcome.
    const std::string farExpiry = TestSupport::ExpiresIn(std::chrono::hours(24 * 367));
    const ProcessResult refused = Publish({"--key", key.string(), "--expires", farExpiry});
    EXPECT_EQ(refused.exitCode, 2) << refused.errors;
    EXPECT_NE(refused.errors.find("--expires must be at most 366 days from now (" + farExpiry + " is later)"),
              std::string::npos)
        << refused.errors;
    EXPECT_FALSE(fs::exists(Answer()));

    const std::string expiry = TestSupport::ExpiresIn(std::chrono::hours(24 * 365));
    const ProcessResult published = Publish({"--key", key.string(), "--expires", expiry});
    ASSERT_EQ(published.exitCode, 0) << published.errors;
    const ReleaseVerifier verifier({publicKey}, installed);
    // Uses the real clock because the expiry was reckoned from it; the fixed signing time could
    // put it outside the 366 days.
    const ReleaseVerdict verdict = verifier.Verify(SignedReleaseOf(ReadDescription()), Clock::now());
    EXPECT_TRUE(verdict.Passed()) << verdict.Message();
}

} // namespace
