#include "http/ResourcesResponse.h"

#include <cstdint>

#include "JsonReader.h"
#include "UpdateManagerLog.h"

namespace Telvora {
namespace UpdateManager {
std::string ResourcesPath(const std::string& sku, const std::string& platform, const std::string& release)
{
    // The parts go in as they are: the resources server expects the SKU as the
    // catalogue spells it.
    return "/api/resources/soft/" + sku + "/" + platform + "/" + release;
}

ResourcesResponse::ResourcesResponse(const boost::property_tree::ptree& response)
{
    namespace pt = boost::property_tree;
    try {
        const int32_t total = response.get<int32_t>("total");
        const pt::ptree list = response.get_child("resources");
        // An object in its place would pass its members off as resources.
        if (!IsArray(list))
            throw pt::ptree_bad_data("\"resources\" is not an array", std::string("resources"));
        const size_t count = list.size();
        if (count == 0) {
            UM_LOG(resources, warning) << "Resource is empty";
        } else if (static_cast<int64_t>(count) == total) {
            valid = true;
            UM_LOG(resources, debug) << "Parsing " << count << " resources";
            resource = list.front().second;
        } else {
            UM_LOG(resources, error) << "Invalid resources: " << "got " << count << " while " << "total indicates "
                                     << total;
        }
    } catch (const pt::ptree_bad_path& e) {
        UM_LOG(resources, error) << "Ptree bad path exception: " << e.what();
    } catch (const pt::ptree_bad_data& e) {
        UM_LOG(resources, error) << "Ptree bad data exception: " << e.what();
    } catch (const std::exception& e) {
        UM_LOG(resources, error) << "STD exception " << e.what();
    } catch (...) {
        UM_LOG(resources, error) << "unknown exception";
    }
}

} // namespace UpdateManager
} // namespace Telvora
