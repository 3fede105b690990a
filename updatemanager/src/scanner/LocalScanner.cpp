/*
 * Builds version finders from a JSON definition file and runs them to tell which products are
 * installed. Construction loads the file: LoadDefinitions walks the products under "scanner", and
 * AddRules turns the rules it understands into finders in the set kept for the SKU. Search and
 * CompleteScan then run those sets anew on each call; no result is cached here.
 */
#include "scanner/LocalScanner.h"

#include "JsonReader.h"
#include "UpdateManagerLog.h"
#include "common/PathText.h"
#include "common/TextConversion.h"
#include "common/Timing.h"
#include "scanner/FileVersionFinder.h"
#include "scanner/RegKeyVersionFinder.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/ptree.hpp>

namespace Telvora {
namespace UpdateManager {

namespace pt = boost::property_tree;

LocalScanner::LocalScanner(const boost::filesystem::path& definitionFile)
{
    LoadDefinitions(definitionFile);
}

// Adds to the finders already there: a second call extends the sets and does not replace them.
void LocalScanner::LoadDefinitions(const boost::filesystem::path& definitionFile)
{
    if (!definitionFile.empty()) {
        boost::system::error_code error;
        const boost::filesystem::file_status status = boost::filesystem::status(definitionFile, error);
        if (error || status.type() == boost::filesystem::file_not_found) {
            UM_LOG(local, error) << "Could not find scanner definition file: " << Utf8FromPath(definitionFile);
            return;
        }
    }

    pt::ptree tree;
    try {
        ReadJsonFile(definitionFile, tree, kMaxScannerFileSize);
    } catch (const std::exception& e) {
        UM_LOG(local, error) << " Caught exception while parsing json file " << Utf8FromPath(definitionFile)
                             << " for the following reason:\n"
                             << e.what();
        return;
    }

    // Points into `tree`, so it is valid only while that local lives.
    const pt::ptree* products = nullptr;
    try {
        products = &tree.get_child("scanner");
    } catch (const std::exception& e) {
        UM_LOG(local, error) << "'scanner' node not found in scanner definition file: " << e.what();
        return;
    }

    for (const pt::ptree::value_type& product : *products) {
        // Declared outside the try so that the warning can name the product; it is still empty
        // when reading the name itself failed. Catching inside the loop lets the remaining
        // products load after a bad one.
        std::string name;
        try {
            name = TextAt(product.second, "name");
            const std::string sku = TextAt(product.second, "sku");
            const pt::ptree& rules = product.second.get_child("rules");
            AddRules(sku, rules);
        } catch (const std::exception& e) {
            UM_LOG(local, warning) << "Bad scanner definition for product '" << name << "': " << e.what();
        }
    }
}

void LocalScanner::AddRules(const std::string& sku, const pt::ptree& rules)
{
    // Creates the set on first use, even if no rule follows. Products sharing a SKU share one set,
    // with their rules tried in the order they were added.
    VersionFinderSet& finders = productFinders[sku];
    for (const pt::ptree::value_type& rule : rules) {
        // A rule without members (a bare text, {} or []) has no front() to look at and is skipped
        // without a warning.
        if (rule.second.empty())
            continue;
        // Only the first member of a rule object decides its kind.
        const pt::ptree::value_type& member = rule.second.front();
        if (member.first == "file") {
            if (!IsScalar(member.second)) {
                UM_LOG(local, warning) << "Could not add Rule 'file': its value is not a text";
                continue;
            }
            finders.Add(std::make_unique<FileVersionFinder>(member.second.data()));
            continue;
        }
        if (member.first == "regkey") {
            const size_t count = member.second.size();
            bool allText = true;
            for (const pt::ptree::value_type& element : member.second)
                allText = allText && IsScalar(element.second);
            // An element that is an object or an array is a string missing.
            if ((count == 2 || count == 3) && allText) {
                // The iterator steps through the strings in order, so these statements cannot be
                // swapped. ["HKLM/Software/App/Dir", "app.exe", "bin"] gives key and value, file
                // and subfolder; with two strings the subfolder stays empty.
                auto text = member.second.begin();
                const std::wstring keyAndValue = Widen(text->second.data());
                const std::wstring fileName = Widen((++text)->second.data());
                const std::wstring subFolder = count == 3 ? Widen((++text)->second.data()) : std::wstring();
                finders.Add(std::make_unique<RegKeyVersionFinder>(keyAndValue, fileName, subFolder));
                continue;
            }
            UM_LOG(local, warning) << "Missing a string in  RegkeyVersionFinder definition in json'" << member.first
                                   << "'";
        }
        UM_LOG(local, warning) << "Could not add Unknown Rule '" << member.first << "'";
    }
    UM_LOG(local, info) << "Product " << sku << " has " << finders.Size() << " rules to find the product";
}

ScanResult LocalScanner::Search(const std::string& sku)
{
    UM_LOG(local, info) << "Searching for " << sku;
    ScanResult result;
    // find() rather than [] keeps an unknown SKU from adding an empty set to the map.
    auto entry = productFinders.find(sku);
    if (entry != productFinders.end()) {
        std::string version;
        bool found = false;
        entry->second.FindVersion(version, found);
        // Being located decides, not the return value: a product whose version could not be read
        // is still reported.
        if (found) {
            result.sku = sku;
            result.version = version;
        }
    }
    UM_LOG(local, info) << "Found " << result.sku << "/" << result.version;
    return result;
}

std::map<std::string, std::string> LocalScanner::CompleteScan()
{
    CTiming timing("Complete Scan", true);
    UM_LOG(local, info) << "FULL SCAN";
    std::map<std::string, std::string> versions;
    // Products not located are left out of the result; a located one without a readable version
    // stays in.
    for (auto& entry : productFinders) {
        std::string version;
        bool found = false;
        entry.second.FindVersion(version, found);
        if (found)
            versions[entry.first] = version;
    }
    return versions;
}

} // namespace UpdateManager
} // namespace Telvora
