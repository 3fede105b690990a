/*
 * Follows a registry value to an install folder and reads the version of one file inside it. The
 * constructor splits the combined text into key and value name; FindVersion reads the registry
 * anew on each call.
 */
#include "scanner/RegKeyVersionFinder.h"

#include "UpdateManagerLog.h"
#include "common/PathText.h"
#include "common/FileVersion.h"
#include "common/Registry.h"
#include "common/TextConversion.h"

#include <boost/filesystem/operations.hpp>

namespace Telvora {
namespace UpdateManager {

RegKeyVersionFinder::RegKeyVersionFinder(const std::wstring& keyAndValue, const std::wstring& file,
                                         const std::wstring& folder)
    : fileName(file), subFolder(folder)
{
    // "HKLM/Software/App/Dir" splits into key "HKLM/Software/App" and value "Dir". Without a
    // separator the whole text serves as both; a separator at the end leaves the value name empty.
    const size_t separator = keyAndValue.find_last_of(L"/\\");
    if (separator == std::wstring::npos) {
        keyPath = keyAndValue;
        valueName = keyAndValue;
    } else {
        keyPath = keyAndValue.substr(0, separator);
        valueName = keyAndValue.substr(separator + 1);
    }
}

bool RegKeyVersionFinder::FindVersion(std::string& version, bool& found)
{
    found = false;
    std::string folder;
    if (!ReadRegistryString(keyPath, valueName, folder))
        return false;
    const boost::filesystem::path file = PathFromUtf8(folder) / subFolder / fileName;
    boost::system::error_code error;
    const boost::filesystem::file_status status = boost::filesystem::status(file, error);
    // A registry value left behind by a product whose file is gone does not count as found.
    if (error || !boost::filesystem::exists(status))
        return false;
    found = true;
    if (!ReadFileVersion(Utf8FromPath(file), version))
        return false;
    UM_LOG(local, info) << "RegKeyVersion: Found version " << version << " for item " << Narrow(keyPath) << "/"
                        << Narrow(valueName);
    return true;
}

} // namespace UpdateManager
} // namespace Telvora
