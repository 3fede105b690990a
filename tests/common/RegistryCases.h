#pragma once
// Registry values written into a Wine prefix and read back on both platforms:
// by ReadRegistryString under Wine, and by the registry file reader from the
// prefix's own user.reg and system.reg. Both must agree.
namespace TestCases {

struct RegistryCase
{
    const char* root;  // "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE"
    const char* name;  // value name; empty for the key's default value
    const char* type;  // "REG_SZ" or "REG_EXPAND_SZ", as `reg add /t` takes it
    const char* data;
    bool read;         // whether ReadRegistryString accepts it (REG_SZ only)
};

inline const RegistryCase kRegistryCases[] = {
    {"HKEY_CURRENT_USER", "InstallDir", "REG_SZ", "C:\\Program Files\\Telvora Studio", true},
    {"HKEY_LOCAL_MACHINE", "InstallDir", "REG_SZ", "D:\\Apps\\Telvora", true},
    {"HKEY_CURRENT_USER", "Quoted", "REG_SZ", "say \"hi\" & C:\\dir\\", true},
    {"HKEY_CURRENT_USER", "Empty", "REG_SZ", "", true},
    {"HKEY_LOCAL_MACHINE", "", "REG_SZ", "default value", true},
    {"HKEY_CURRENT_USER", "Expand", "REG_EXPAND_SZ", "%ProgramFiles%\\Telvora", false},
    {"HKEY_LOCAL_MACHINE", "Expand", "REG_EXPAND_SZ", "%SystemRoot%", false},
};

// The key under each root: its own per test program, so that tests may run at once.
inline const char* const kRegistrySubKey = "Software\\Telvora\\UpdaterTests";

} // namespace TestCases
