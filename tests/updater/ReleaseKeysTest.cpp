// Every key chosen at build time (-DUPDATER_RELEASE_KEYS) is a usable Ed25519
// public key: a build whose keys OpenSSL refuses fails here, not at a user's.
#include <gtest/gtest.h>

#include <memory>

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
