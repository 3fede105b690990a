#pragma once
// Finds a product by a folder named in a registry value and a file inside it.
#include <string>

#include "scanner/VersionFinder.h"

namespace Telvora {
namespace UpdateManager {

class RegKeyVersionFinder : public VersionFinder
{
public:
    // keyAndValue: the key path (root included) and, after its last slash or
    // backslash, the name of the value holding the folder.
    RegKeyVersionFinder(const std::wstring& keyAndValue, const std::wstring& fileName, const std::wstring& subFolder);

    bool FindVersion(std::string& version, bool& found) override;

    const std::wstring& KeyPath() const { return keyPath; }
    const std::wstring& ValueName() const { return valueName; }

private:
    std::wstring keyPath;
    std::wstring valueName;
    std::wstring fileName;
    std::wstring subFolder;
};

} // namespace UpdateManager
} // namespace Telvora
