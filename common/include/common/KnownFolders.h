#pragma once
// The platform's known folders, the executable's path and the maker's data
// folder, as narrow text.
#include <string>

namespace Telvora {

// The six known folders the system uses. On Windows each maps to its
// FOLDERID_* identifier; elsewhere to the folders documented in the README.
enum class KnownFolder
{
    Profile,
    Desktop,
    Downloads,
    ProgramFilesX86,
    ProgramFilesX64,
    ProgramData,
};

// Fills `out` and returns true; on failure returns false and leaves `out` as it was.
bool GetKnownFolderPath(KnownFolder folder, std::string& out);

// Full path of the running executable.
std::string GetModulePath();

// Folder of the maker's shared settings ("log.conf"), with a trailing separator.
std::string DataFolder();

} // namespace Telvora
