#include "common/Registry.h"

#include "common/KnownFolders.h"
#include "common/RegFile.h"
#include "common/Text.h"
#include "common/TextConversion.h"

#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

namespace Telvora {
namespace {

// Registry files are small; a larger file is not read at all.
const uintmax_t kMaxRegistryFile = 64u << 20;

std::mutex settingMutex;
std::string configuredFile;

bool ReadWholeFile(const std::string& path, std::string& content)
{
    boost::system::error_code error;
    // Only regular files: opening a FIFO or a device could block or never end.
    if (!boost::filesystem::is_regular_file(path, error))
        return false;
    const uintmax_t size = boost::filesystem::file_size(path, error);
    if (error || size > kMaxRegistryFile)
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

} // namespace

void SetRegistryFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(settingMutex);
    configuredFile = path;
}

std::string RegistryFile()
{
    {
        std::lock_guard<std::mutex> lock(settingMutex);
        if (!configuredFile.empty())
            return configuredFile;
    }
    const char* fromEnvironment = std::getenv("TELVORA_REGISTRY_FILE");
    if (fromEnvironment != nullptr && fromEnvironment[0] != '\0')
        return fromEnvironment;
    // Without a data folder there is no registry: never a file in the current folder.
    const std::string folder = DataFolder();
    return folder.empty() ? std::string() : folder + "registry.reg";
}

bool ReadRegistryString(const std::wstring& keyPath, const std::wstring& valueName, std::string& text)
{
    const std::string key = Narrow(keyPath);
    std::string root;
    for (const char* name : {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT"}) {
        if (StartsWithNoCase(key, name)) {
            root = name;
            break;
        }
    }
    if (root.empty())
        return false;
    // As with the system registry, the sub-key is what follows the first
    // backslash; without one the whole text is taken as the sub-key.
    const size_t separator = key.find('\\');
    const std::string subKey = separator == std::string::npos ? key : key.substr(separator + 1);

    std::string content;
    const std::string file = RegistryFile();
    if (file.empty() || !ReadWholeFile(file, content))
        return false;
    const RegValue value = LookUpRegValue(content, root + "\\" + subKey, Narrow(valueName));
    if (value.kind != RegValueKind::String)
        return false;
    text = value.text;
    return true;
}

} // namespace Telvora
