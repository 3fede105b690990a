/*
 * Asks the finders one after another and stops at the first that reads a version, so rules added
 * earlier take precedence.
 */
#include "scanner/VersionFinderSet.h"

#include "UpdateManagerLog.h"

namespace Telvora {
namespace UpdateManager {

bool VersionFinderSet::FindVersion(std::string& version, bool& found)
{
    version = "unknown";
    found = false;
    for (const std::unique_ptr<VersionFinder>& finder : finders) {
        bool located = false;
        const bool read = finder->FindVersion(version, located);
        // One finder that located its item is enough: a later miss does not clear the flag.
        found = found || located;
        if (read)
            return true;
    }
    UM_LOG(local, info) << "VersionFinderSet: Didn't find any version number.";
    return false;
}

} // namespace UpdateManager
} // namespace Telvora
