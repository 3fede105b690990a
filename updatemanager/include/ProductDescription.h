#pragma once
#include <cstdint>
#include <string>

namespace Telvora {
namespace UpdateManager {

// What is known of one product apart from its installer: the scanner's
// installed version and the resources server's latest release.
struct ProductDescription
{
    std::string installedVersion;
    std::string name;
    std::string sku;
    std::string latestVersion;
    std::string url;
    std::string productPageUrl;
    std::string platformMinVersion;
    std::string platformMaxVersion;
    std::string platformDisplayVersion;
    uint64_t size = 0;
    std::string checksum;
    // A signed release's SHA-256 (hexadecimal), expiry (RFC 3339, UTC) and
    // Ed25519 signature (base64); empty in unsigned answers.
    std::string sha256;
    std::string expires;
    std::string signature;
    // A staged rollout: the share of installations offered the release, as the
    // record writes it ("0" to "100", signed with the rest); empty: all of them.
    std::string rolloutPercent;
};

} // namespace UpdateManager
} // namespace Telvora
