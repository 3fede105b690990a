// libFuzzer target: the resources server's answer as the update manager reads
// it: JSON text, the "total"/"resources" check, the product description built
// from the first resource, and the version and platform tests on its texts.
#include "JsonReader.h"
#include "VersionNumber.h"
#include "http/ProductDescriptionFactory.h"
#include "http/ResourcesResponse.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/log/core.hpp>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Records of rejected input would only slow the run down.
    static const bool quiet = (boost::log::core::get()->set_logging_enabled(false), true);
    (void)quiet;
    using namespace Telvora::UpdateManager;
    boost::property_tree::ptree tree;
    try {
        // As HttpClient::GetJson reads a complete answer.
        ReadJsonText(std::string(reinterpret_cast<const char*>(data), size), tree, kMaxResourcesJsonSize);
    } catch (const boost::property_tree::json_parser_error&) {
        return 0;
    }
    const ResourcesResponse response(tree);
    if (!response.IsValid())
        return 0;
    ProductDescriptionFactory factory;
    ProductDescription description;
    if (factory.Create("SKU1", "not_installed", response.GetResource(), description)) {
        (void)VersionNumber(description.latestVersion);
        (void)IsPlatformSupported(description, [](uint16_t, uint16_t, uint16_t) { return true; });
    }
    return 0;
}
