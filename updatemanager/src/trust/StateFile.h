#pragma once
// Reading a small file of the updater's per-user state: only a regular file in
// a folder of our own is read, through a handle that follows no link, and
// one that belongs to another user is never obeyed.
#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <string>

#include "common/KnownFolders.h"

namespace Telvora {
namespace UpdateManager {

enum class StateFileRead
{
    Read,
    Missing,   // no folder or no file yet: the normal state before the first write
    NotOurs,   // the folder or the file is not ours (a link, another user's, writable by others)
    Failed,    // cannot be read, or larger than allowed
};

// `file`'s folder as a folder of our own inside its parent.
OwnFolder StateFolderOf(const boost::filesystem::path& file);

// Reads `file` whole into `contents` (at most `maxSize` bytes); on anything
// but Read, `problem` says why.
StateFileRead ReadStateFile(const boost::filesystem::path& file, size_t maxSize, std::string& contents,
                            std::string& problem);

} // namespace UpdateManager
} // namespace Telvora
