#pragma once
// The resources server's answer for one product: where to ask, and the checked
// list of resources that comes back.
#include <boost/property_tree/ptree.hpp>
#include <string>

namespace Telvora {
namespace UpdateManager {

// "/api/resources/soft/<sku>/<platform>/<release>", each part inserted as it is
// (no percent-encoding): the server expects the SKU as the catalogue spells it.
std::string ResourcesPath(const std::string& sku, const std::string& platform, const std::string& release);

// Valid when "resources" holds as many elements as "total" announces, and at
// least one; the first element is then the resource to use.
class ResourcesResponse
{
public:
    explicit ResourcesResponse(const boost::property_tree::ptree& response);

    bool IsValid() const { return valid; }
    const boost::property_tree::ptree& GetResource() const { return resource; }

private:
    bool valid = false;
    boost::property_tree::ptree resource;
};

} // namespace UpdateManager
} // namespace Telvora
