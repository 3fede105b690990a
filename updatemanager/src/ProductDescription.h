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
};

} // namespace UpdateManager
} // namespace Telvora
