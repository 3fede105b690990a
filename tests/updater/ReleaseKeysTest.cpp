// Every key chosen at build time (-DUPDATER_RELEASE_KEYS, -DUPDATER_ROOT_KEYS)
// is a usable Ed25519 public key, and the root threshold fits the root keys: a
// build whose keys OpenSSL refuses fails here, not at a user's.
#include <gtest/gtest.h>

#include <memory>

#include "trust/Ed25519PublicKey.h"
#include "trust/InstalledVersions.h"
#include "trust/ReleaseVerifier.h"
#include "support/TempDir.h"
#include "settings/ReleaseKeys.h"

using namespace Telvora;

TEST(ReleaseKeys, TheBuiltInKeysMakeAVerifier)
{
    const std::vector<std::string> keys = Updater::BuiltInReleaseKeys();
    TestSupport::TempDir folder("release-keys");
    auto installed = std::make_shared<UpdateManager::InstalledVersions>(folder / "installed-versions.txt");
    const UpdateManager::ReleaseVerifier verifier(keys, installed);
    EXPECT_EQ(verifier.HasKeys(), !keys.empty());
}

TEST(ReleaseKeys, TheBuiltInRootKeysAndThresholdAreUsable)
{
    const std::vector<std::string> roots = Updater::BuiltInRootKeys();
    for (const std::string& key : roots)
        EXPECT_TRUE(UpdateManager::Ed25519PublicKey::FromBase64(key).has_value());
    const unsigned threshold = Updater::BuiltInRootThreshold();
    EXPECT_GE(threshold, 1u);
    if (!roots.empty()) {
        EXPECT_LE(threshold, roots.size());
    }
    EXPECT_EQ(Updater::SignedBuild(), !roots.empty() || !Updater::BuiltInReleaseKeys().empty());
}
