/*
 * Derives a product's folder from the staging root and its SKU, and empties such a folder in two
 * passes: list what is not kept, then delete it. Nothing is deleted unless the whole listing
 * succeeded.
 */
#include "staging/StagingFolder.h"

#include <algorithm>
#include <boost/filesystem/operations.hpp>

#include "InstallerFileName.h"
#include "common/PathText.h"

namespace fs = boost::filesystem;

namespace Telvora {
namespace UpdateManager {

bool StagingFolderOf(const std::string& sku, OwnFolder& folder)
{
    OwnFolder root;
    if (!IsPlainFileName(sku) || !GetStagingFolder(root))
        return false;
    folder = root.Child(sku);
    return true;
}

bool ClearStagingFolder(const fs::path& folder, const std::vector<fs::path>& keep, std::string& problem)
{
    boost::system::error_code error;
    std::vector<fs::path> extra;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // Paths compare by their text, so `keep` has to spell its entries as `folder` joined with
        // the entry's name.
        if (std::find(keep.begin(), keep.end(), it->path()) == keep.end())
            extra.push_back(it->path());
    }
    if (error) {
        problem = QuotedPath(folder) + " cannot be read (" + error.message() + ")";
        return false;
    }
    // remove_all never follows a link: a link is removed, not what it names.
    for (const fs::path& entry : extra) {
        // The first failure ends the clearing; entries removed before it stay removed.
        fs::remove_all(entry, error);
        if (error) {
            problem = QuotedPath(entry) + " cannot be removed (" + error.message() + ")";
            return false;
        }
    }
    return true;
}

} // namespace UpdateManager
} // namespace Telvora
