#pragma once
// Reader of registry files in the text format regedit exports
// ("Windows Registry Editor Version 5.00" or "REGEDIT4"), in UTF-16LE with a
// byte-order mark or in UTF-8, and of Wine's hive files ("WINE REGISTRY
// Version 2": system.reg is HKEY_LOCAL_MACHINE with the classes root under
// Software\Classes, user.reg HKEY_CURRENT_USER). Used where there is no
// system registry.
#include <string>

namespace Telvora {

enum class RegValueKind
{
    Missing, // no such key or value (or deleted further down the file)
    String,  // a REG_SZ value: "name"="text"
    Other,   // any other type (dword, hex, hex(2) expandable string, ...)
};

struct RegValue
{
    RegValueKind kind = RegValueKind::Missing;
    std::string text; // UTF-8, for String
};

// Looks up one value in the file content `bytes`. `keyPath` is the full key
// with its root ("HKEY_LOCAL_MACHINE\Software\Maker"); an empty `valueName`
// is the key's default value ("@"). Key and value names compare without
// regard to ASCII case, as the registry does. The file is read in order, so
// later lines (including deletions) override earlier ones.
RegValue LookUpRegValue(const std::string& bytes, const std::string& keyPath, const std::string& valueName);

} // namespace Telvora
