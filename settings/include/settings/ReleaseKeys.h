#pragma once
// The maker's keys that signed releases are checked against.
#include <string>
#include <vector>

namespace Telvora::Updater {

// The Ed25519 public keys (base64 of their 32 raw bytes) chosen when the
// updater was built (-DUPDATER_RELEASE_KEYS=...). Empty in a build without
// keys, which keeps to unsigned releases. Never taken from the environment:
// whoever can set a variable for the updater must not choose whom it trusts.
std::vector<std::string> BuiltInReleaseKeys();

} // namespace Telvora::Updater
