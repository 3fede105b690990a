// The maker's tool and the updater agree on the keys document: what
// `tools/publish-release keys` writes, with keys made by the openssl command
// line, passes the updater's checks, and what the tool must not sign it refuses
// without writing anything.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/ReleaseTestKeys.h"
#include "support/TempDir.h"
#include "trust/KeysDocument.h"

using namespace Telvora::UpdateManager;
using TestSupport::ProcessResult;
using TestSupport::ReadFile;
using TestSupport::RunProcess;
using TestSupport::TempDir;
namespace fs = boost::filesystem;
using Clock = std::chrono::system_clock;

namespace {

// 2027-01-01T00:00:00Z: before the expiry written below.
const Clock::time_point kPublishingNow = Clock::time_point(std::chrono::seconds(1798761600));
const std::string kExpires = "2027-06-30T00:00:00Z";

class PublishKeysDocumentTest : public ::testing::Test
{
protected:
    // Each name gets a private key in .pem and its public half in .pub. A fatal failure here keeps
    // GoogleTest from running the test body, so a missing openssl shows up at this point and not
    // as an odd refusal by the tool.
    void SetUp() override
    {
        for (const char* name : {"root", "new-root", "release"}) {
            const std::string pem = (keys / (std::string(name) + ".pem")).string();
            ASSERT_EQ(Run({"/usr/bin/openssl", "genpkey", "-algorithm", "ed25519", "-out", pem}).exitCode, 0);
            ASSERT_EQ(Run({"/usr/bin/openssl", "pkey", "-in", pem, "-pubout", "-out",
                           (keys / (std::string(name) + ".pub")).string()})
                          .exitCode,
                      0);
        }
    }

    static ProcessResult Run(const std::vector<std::string>& argv)
    {
        return RunProcess(argv, {}, std::chrono::seconds(120));
    }

    ProcessResult PublishKeys(const std::vector<std::string>& extra)
    {
        // Here --root is the folder that the tool publishes into, not a root key; the document
        // then appears below it at api/keys/latest. Keys and signers come from `extra`.
        std::vector<std::string> argv{"/bin/bash", std::string(TEST_TOOLS_DIR) + "/publish-release", "keys",
                                      "--root", web.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return Run(argv);
    }

    // Gives the path of a key file for the command line, not the key itself.
    std::string Key(const char* name) const { return (keys / name).string(); }
    // Loads the pair from its private .pem, so callers pass "release.pem" even where the tool was
    // given release.pub.
    std::string Base64(const char* pem) const { return TestSupport::TestSigningKey(Key(pem)).PublicBase64(); }
    fs::path Document() const { return web / "api/keys/latest"; }

    TempDir keys{"publish-keys"};
    // Lies inside the temporary folder and is initialised from `keys`, so it must be declared
    // after it.
    fs::path web = keys / "www";
};

TEST_F(PublishKeysDocumentTest, WhatTheToolWritesPassesTheUpdatersChecks)
{
    const ProcessResult published = PublishKeys({"--version", "3", "--expires", kExpires, "--release-key",
                                                 Key("release.pub"), "--release-key", Key("new-root.pub"),
                                                 "--sign-with", Key("root.pem")});
    ASSERT_EQ(published.exitCode, 0) << published.errors;
    KeysDocument document;
    ASSERT_TRUE(ParseKeysDocument(ReadFile(Document()), document).Passed()) << ReadFile(Document());
    EXPECT_EQ(document.version, 3u);
    EXPECT_EQ(document.expires, kExpires);
    // The order of the --release-key options is kept. It matters because the canonical text joins
    // the keys in list order, so another order would need another signature.
    EXPECT_EQ(document.releaseKeys, (std::vector<std::string>{Base64("release.pem"), Base64("new-root.pem")}));
    EXPECT_FALSE(document.RotatesRoot());
    const RootOfTrust root{{Base64("root.pem")}, 1};
    // The kept version passed in is 3, the same as the document's. That is accepted, since only a
    // lower version is a rollback.
    EXPECT_TRUE(VerifyKeysDocument(document, root, 3, kPublishingNow).Passed());

    // A rotation signed by the old and the new root.
    ASSERT_EQ(PublishKeys({"--version", "4", "--expires", kExpires, "--release-key", Key("release.pub"),
                           "--new-root-key", Key("new-root.pub"), "--sign-with", Key("root.pem"), "--sign-with",
                           Key("new-root.pem")})
                  .exitCode,
              0);
    // The second run replaces the document at the same path, and `document` is parsed over with
    // the new contents.
    ASSERT_TRUE(ParseKeysDocument(ReadFile(Document()), document).Passed());
    EXPECT_EQ(document.rootKeys, std::vector<std::string>{Base64("new-root.pem")});
    // The command gave no --new-threshold. With one new root key, 1 is the only value the parser
    // accepts: 0 is refused, and so is 2, being above the number of keys.
    EXPECT_EQ(document.rootThreshold, 1u);
    // Still judged under the old root, with version 4 above the kept 3. Both signatures are
    // needed: root.pem meets the old threshold and new-root.pem the new one.
    EXPECT_TRUE(VerifyKeysDocument(document, root, 3, kPublishingNow).Passed());
    EXPECT_EQ(RootAfter(document, root), (RootOfTrust{{Base64("new-root.pem")}, 1}));
}

TEST_F(PublishKeysDocumentTest, RefusesWhatItMustNotSign)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        // 2 is expected where the arguments or the files they name are refused, 1 where the signer
        // file exists but holds only a public key and so cannot sign.
        int exitCode;
    };
    const std::vector<std::string> release = {"--release-key", Key("release.pub")};
    // Takes its list by value and adds the valid release key to that copy. The case of a private
    // key as release key does without it, so its only release key is the wrong one.
    auto with = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), release.begin(), release.end());
        return arguments;
    };
    // Each case spoils one thing in an otherwise acceptable command. 30 February has the right
    // form but is no real day, and the threshold of 2 stands against a single new root key.
    const std::vector<Case> cases = {
        {"no signer", with({"--version", "1", "--expires", kExpires}), 2},
        {"version 0", with({"--version", "0", "--expires", kExpires, "--sign-with", Key("root.pem")}), 2},
        {"leading zero", with({"--version", "01", "--expires", kExpires, "--sign-with", Key("root.pem")}), 2},
        {"not a number", with({"--version", "two", "--expires", kExpires, "--sign-with", Key("root.pem")}), 2},
        {"an offset expiry",
         with({"--version", "1", "--expires", "2027-06-30T00:00:00+02:00", "--sign-with", Key("root.pem")}), 2},
        {"no such date", with({"--version", "1", "--expires", "2027-02-30T00:00:00Z", "--sign-with", Key("root.pem")}),
         2},
        {"a threshold without a new root",
         with({"--version", "1", "--expires", kExpires, "--sign-with", Key("root.pem"), "--new-threshold", "1"}), 2},
        {"a threshold above the new root",
         with({"--version", "1", "--expires", kExpires, "--sign-with", Key("root.pem"), "--new-root-key",
               Key("new-root.pub"), "--new-threshold", "2"}),
         2},
        {"a new root key twice",
         with({"--version", "1", "--expires", kExpires, "--sign-with", Key("root.pem"), "--new-root-key",
               Key("new-root.pub"), "--new-root-key", Key("new-root.pub")}),
         2},
        {"a private key as a release key",
         {"--version", "1", "--expires", kExpires, "--sign-with", Key("root.pem"), "--release-key",
          Key("release.pem")},
         2},
        {"a missing signer file", with({"--version", "1", "--expires", kExpires, "--sign-with", Key("absent.pem")}),
         2},
        {"a public key as a signer", with({"--version", "1", "--expires", kExpires, "--sign-with", Key("root.pub")}),
         1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const ProcessResult result = PublishKeys(test.arguments);
        EXPECT_EQ(result.exitCode, test.exitCode) << result.output << result.errors;
        // The tool's name in the error output shows that the script reported the refusal itself,
        // which the exit code alone would not.
        EXPECT_NE(result.errors.find("publish-release"), std::string::npos) << result.errors;
        // The cases share one folder, so this also guards the later ones: a document written by
        // one case would still be there and fail each case after it.
        EXPECT_FALSE(fs::exists(Document()));
    }
}

} // namespace
