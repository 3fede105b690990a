#pragma once
// The installation scanner: per SKU, the version finders built from a scanner
// definition file, and searches for one product or all of them.
#include <boost/filesystem/path.hpp>
#include <boost/property_tree/ptree_fwd.hpp>
#include <map>
#include <string>

#include "scanner/VersionFinderSet.h"

namespace Telvora {
namespace UpdateManager {

// Both texts are empty when nothing was found.
struct ScanResult
{
    std::string sku;
    std::string version;
};

class LocalScanner
{
public:
    // Reads the definition file now; problems are logged, never thrown.
    explicit LocalScanner(const boost::filesystem::path& definitionFile);

    void LoadDefinitions(const boost::filesystem::path& definitionFile);
    void AddRules(const std::string& sku, const boost::property_tree::ptree& rules);

    // The SKU and its version ("unknown" when the item has none) if any rule
    // of the SKU located its item.
    ScanResult Search(const std::string& sku);
    // Every SKU whose rules located their item, with its version.
    std::map<std::string, std::string> CompleteScan();

private:
    std::map<std::string, VersionFinderSet> productFinders;
};

} // namespace UpdateManager
} // namespace Telvora
