#include "http/ProductDescriptionFactory.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "JsonReader.h"
#include "common/Text.h"

namespace Telvora {
namespace UpdateManager {
namespace {

// An unsigned decimal number with optional white space around it; 0 for
// anything else ("12 MB", "-5", a number beyond 64 bits).
uint64_t ParseSize(const std::string& text)
{
    const std::string digits = Trim(text, " \t\r\n");
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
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
        // Each member must be a text or a number: a resource with an object or
        // an array in its place is malformed and refused as a whole.
        if (TextAt(resource, "product_sku") != sku)
            return false;
        description.sku = sku;
        description.installedVersion = installedVersion;
        description.name = TextAt(resource, "name");
        description.url = TextAt(resource, "permalink");
        description.latestVersion = TextAt(resource, "version");
        description.productPageUrl = OptionalTextAt(resource, "links.product_page.href").value_or("");
        if (description.productPageUrl.empty())
            description.productPageUrl = TextAt(resource, "resources_site_link");
        description.platformMinVersion = OptionalTextAt(resource, "platform_min_version").value_or("");
        description.platformMaxVersion = OptionalTextAt(resource, "platform_max_version").value_or("");
        description.platformDisplayVersion = OptionalTextAt(resource, "platform_display_version").value_or("");
        description.size = ParseSize(OptionalTextAt(resource, "size").value_or(""));
        description.checksum = OptionalTextAt(resource, "checksum").value_or("");
        description.sha256 = OptionalTextAt(resource, "sha256").value_or("");
        description.expires = OptionalTextAt(resource, "expires").value_or("");
        description.signature = OptionalTextAt(resource, "signature").value_or("");
        description.rolloutPercent = OptionalTextAt(resource, "rollout_percent").value_or("");
        return true;
    } catch (const std::exception& e) {
        std::cout << e.what() << "\n";
        return false;
    }
}

} // namespace UpdateManager
} // namespace Telvora
