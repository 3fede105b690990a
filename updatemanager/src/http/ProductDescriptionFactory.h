#pragma once
// Turns one resource of the resources server into a product description.
#include <boost/property_tree/ptree.hpp>
#include <string>

#include "ProductDescription.h"

namespace Telvora {
namespace UpdateManager {

class ProductDescriptionFactory
{
public:
    virtual ~ProductDescriptionFactory() = default;

    // False when the resource is for another SKU (compared byte for byte) or
    // lacks a required member; `description` may then be partly filled.
    virtual bool Create(const std::string& sku, const std::string& installedVersion,
                        const boost::property_tree::ptree& resource, ProductDescription& description);
};

} // namespace UpdateManager
} // namespace Telvora
