#include "http/ProductDescriptionFactory.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>

namespace Telvora {
namespace UpdateManager {
namespace {

// An unsigned decimal number with optional white space around it; 0 for
// anything else ("12 MB", "-5", a number beyond 64 bits).
uint64_t ParseSize(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return 0;
    const size_t last = text.find_last_not_of(" \t\r\n");
    const std::string digits = text.substr(first, last - first + 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    errno = 0;
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, 10);
    return errno == ERANGE ? 0 : static_cast<uint64_t>(value);
}

} // namespace

bool ProductDescriptionFactory::Create(const std::string& sku, const std::string& installedVersion,
                                       const boost::property_tree::ptree& resource, ProductDescription& description)
{
    try {
        if (resource.get<std::string>("product_sku") != sku)
            return false;
        description.sku = sku;
        description.installedVersion = installedVersion;
        description.name = resource.get<std::string>("name");
        description.url = resource.get<std::string>("permalink");
        description.latestVersion = resource.get<std::string>("version");
        description.productPageUrl = resource.get<std::string>("links.product_page.href", "");
        if (description.productPageUrl.empty())
            description.productPageUrl = resource.get<std::string>("resources_site_link");
        description.platformMinVersion = resource.get<std::string>("platform_min_version", "");
        description.platformMaxVersion = resource.get<std::string>("platform_max_version", "");
        description.platformDisplayVersion = resource.get<std::string>("platform_display_version", "");
        description.size = ParseSize(resource.get<std::string>("size", ""));
        description.checksum = resource.get<std::string>("checksum", "");
        description.sha256 = resource.get<std::string>("sha256", "");
        description.expires = resource.get<std::string>("expires", "");
        description.signature = resource.get<std::string>("signature", "");
        return true;
    } catch (const std::exception& e) {
        std::cout << e.what() << "\n";
        return false;
    }
}

} // namespace UpdateManager
} // namespace Telvora
