#pragma once
// The platform's steps of MakePrivateFolder and CheckPrivateFolder, which walk
// the folders the same way on every system (PrivateFolder.cpp).
#include <string>

#include "common/PrivateFolder.h"

namespace Telvora {
namespace PrivateFolderSteps {

// Makes the missing folders of the user's `base` (an absolute path), following
// links there. Ready, or Failed with `problem`.
FolderState MakeUserFolders(const std::string& base, std::string& problem);

// Makes `path` when it is missing, private to the user; what is already
// there is checked by CheckOwnFolder.
bool MakeOwnFolder(const std::string& path, std::string& problem);

// A folder of our own: the folder itself (not a link or junction), the
// user's, and nobody else may change it. Missing when it is not there.
FolderState CheckOwnFolder(const std::string& path, std::string& problem);

} // namespace PrivateFolderSteps
} // namespace Telvora
