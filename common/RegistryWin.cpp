#include "common/Registry.h"

#include "common/Text.h"
#include "common/TextConversion.h"

#include <windows.h>

namespace Telvora {

bool ReadRegistryString(const std::wstring& keyPath, const std::wstring& valueName, std::string& text)
{
    HKEY root = nullptr;
    if (StartsWithNoCase(keyPath, L"HKEY_CURRENT_USER"))
        root = HKEY_CURRENT_USER;
    else if (StartsWithNoCase(keyPath, L"HKEY_LOCAL_MACHINE"))
        root = HKEY_LOCAL_MACHINE;
    else if (StartsWithNoCase(keyPath, L"HKEY_CLASSES_ROOT"))
        root = HKEY_CLASSES_ROOT;
    if (root == nullptr)
        return false;
    const size_t separator = keyPath.find(L'\\');
    const std::wstring subKey = separator == std::wstring::npos ? keyPath : keyPath.substr(separator + 1);

    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // The buffer keeps one extra zero character so that a value stored
    // without its terminator still ends.
    wchar_t value[2048 + 1] = {};
    DWORD type = 0;
    DWORD size = 4096;
    const LONG status = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return false;
    // The text ends at its first zero character, as the buffer was filled.
    const std::wstring wide(value);
    return NarrowExactly(wide, text);
}

void SetRegistryFile(const std::string&)
{
}

std::string RegistryFile()
{
    return {};
}

} // namespace Telvora
