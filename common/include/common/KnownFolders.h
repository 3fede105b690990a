#pragma once
// The platform's known folders, the executable's path and the maker's data
// folder, as narrow text.
#include <string>
#include <vector>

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
// Empty when it cannot be placed (POSIX: no home folder): never a relative path.
std::string DataFolder();

// A per-user folder that the updater writes: a folder of the user's (`base`,
// which may be reached through links the user made) and below it the folders
// that are the updater's own (`own`, outermost first), which nobody else may
// have made or be able to change.
struct OwnFolder
{
    std::string base;
    std::vector<std::string> own;

    // base/own[0]/own[1]/..., without a trailing separator.
    std::string Path() const;
    // The same folder with one more folder of our own inside it.
    OwnFolder Child(const std::string& name) const;
};

// Where the updater keeps its state (the installed versions and the like).
// Windows: %LOCALAPPDATA%\Telvora; POSIX: ${XDG_STATE_HOME:-~/.local/state}/telvora.
// False when the user has no such folder.
bool GetStateFolder(OwnFolder& out);

// Where installers are staged, one folder per product below it.
// Windows: %LOCALAPPDATA%\Telvora\Updater; POSIX: ${XDG_CACHE_HOME:-~/.cache}/telvora/updater.
// False when the user has no such folder.
bool GetStagingFolder(OwnFolder& out);

} // namespace Telvora
