#pragma once
// Each product's installer and its confirm file wait in a folder of the
// updater's own, one per product, that only the user can change. The file's
// name comes from the installer URL, which no signature covers: in a shared
// folder such as Downloads it could name a file of the user's (and have it
// truncated or removed), or leave a library beside the next installer started
// there, which Windows loads before the system's.
#include <boost/filesystem/path.hpp>
#include <string>
#include <vector>

#include "common/KnownFolders.h"

namespace Telvora {
namespace UpdateManager {

// The folder of `sku`'s installer; false when the user has none or the SKU is
// not a plain folder name.
bool StagingFolderOf(const std::string& sku, OwnFolder& folder);

// Removes everything in `folder` but the entries named in `keep`, so that an
// installer starts in a folder holding only itself and its confirm file.
// False, with `problem`, when something cannot be removed.
bool ClearStagingFolder(const boost::filesystem::path& folder, const std::vector<boost::filesystem::path>& keep,
                        std::string& problem);

} // namespace UpdateManager
} // namespace Telvora
