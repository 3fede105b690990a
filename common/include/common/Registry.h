#pragma once
// Reading a text value from the registry. Where there is no system registry
// the values come from a registry file in regedit's export format (see
// RegFile.h); its location is a setting documented in the README.
#include <string>

namespace Telvora {

// Reads the REG_SZ value `valueName` of the key `keyPath` (root included:
// "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE" or "HKEY_CLASSES_ROOT", matched
// without regard to case, then a backslash and the sub-key). Expandable
// strings and other types are refused. Returns false when nothing was read.
bool ReadRegistryString(const std::wstring& keyPath, const std::wstring& valueName, std::string& text);

// The registry file read where there is no system registry: the path given
// to SetRegistryFile, else $TELVORA_REGISTRY_FILE, else "registry.reg" in the
// data folder. An empty path restores the default. Ignored on Windows.
void SetRegistryFile(const std::string& path);
std::string RegistryFile();

} // namespace Telvora
