#pragma once
// The maker's keys that signed releases are checked against, and the root
// keys that vouch for more of them.
#include <string>
#include <vector>

namespace Telvora::Updater {

// The Ed25519 public keys (base64 of their 32 raw bytes) chosen when the
// updater was built (-DUPDATER_RELEASE_KEYS=...). Empty in a build without
// keys, which keeps to unsigned releases. Never taken from the environment:
// whoever can set a variable for the updater must not choose whom it trusts.
std::vector<std::string> BuiltInReleaseKeys();

// The maker's root keys (-DUPDATER_ROOT_KEYS=...), in the same form, which vouch
// for release keys through the keys document; empty in a build without them.
std::vector<std::string> BuiltInRootKeys();
// How many root keys must sign a keys document (-DUPDATER_ROOT_THRESHOLD, 1
// unless set).
unsigned BuiltInRootThreshold();

// Whether the build trusts any key at all, release or root: otherwise it takes
// releases unsigned.
inline bool SignedBuild() { return !BuiltInReleaseKeys().empty() || !BuiltInRootKeys().empty(); }

} // namespace Telvora::Updater
