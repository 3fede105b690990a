#pragma once
// Windows only: the form in which a path of the program (UTF-8) is handed to
// the system's wide file calls.
#include <string>

namespace Telvora {

// Empty (a name every file call refuses) when `path` has no exact UTF-16 form:
// a bad UTF-8 sequence or a zero byte must not open some other file.
// A path of 248 characters or more (the system's limit for a folder) is made
// full, as the system itself would ("/" to "\", "." and ".." resolved), and
// given the "\\?\" prefix, which lifts the length limit of the wide calls on
// every Windows version, whether or not long paths are enabled for the system.
// Shorter paths are handed on as they are.
std::wstring WidePath(const std::string& path);

// The same for a wide path.
std::wstring LongPathForm(const std::wstring& path);

} // namespace Telvora
