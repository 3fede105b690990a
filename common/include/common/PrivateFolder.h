#pragma once
// What the updater keeps, and what it obeys, must be out of reach of the
// machine's other users: a folder they made or can write, or a setting they
// could have written, would let them choose what the updater runs, truncates
// or refuses. These checks are made before anything there is used.
#include <string>

#include "common/KnownFolders.h"

namespace Telvora {

enum class FolderState
{
    Ready,
    Missing, // a folder of its own part is not there (only when checking)
    Failed,  // it cannot be made or examined
    NotOurs, // a link, not a folder, another user's, or writable by others: never used
};

// Makes `folder`: the missing folders of its base (the user's own folders,
// where links the user made are followed) and of its own part, those private
// to the user (POSIX mode 0700; on Windows they inherit the user's profile
// rights). Then checks each folder of its own part: a real folder (not a
// symbolic link or junction), the user's, and writable by nobody else. On
// Failed or NotOurs, `problem` says which folder and why.
FolderState MakePrivateFolder(const OwnFolder& folder, std::string& problem);

// The same checks on a folder that is only to be read, without making it.
FolderState CheckPrivateFolder(const OwnFolder& folder, std::string& problem);

// Whether the file or folder at `path` (a link followed) belongs to the user,
// the administrators or the system and can be changed by nobody else. False,
// with `problem`, when it can be changed by others or when that cannot be told.
bool OnlyTrustedCanChange(const std::string& path, std::string& problem);

} // namespace Telvora
