#pragma once
// Reading a small file of the updater's per-user state: only a regular file in
// a folder of our own is read, through a handle that follows no link, and
// one that belongs to another user is never obeyed.
#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <memory>
#include <string>

#include "common/FileLock.h"
#include "common/KnownFolders.h"
#include "common/SafeFile.h"

namespace Telvora {
namespace UpdateManager {

enum class StateFileRead
{
    Read,
    Missing,   // no folder or no file yet: the normal state before the first write
    NotOurs,   // the folder or the file is not ours (a link, another user's, writable by others)
    Failed,    // cannot be read, or larger than allowed
};

// The user's state folder of the updater (GetStateFolder), and a file in it;
// empty when the user has none.
boost::filesystem::path StateFolderPath();
boost::filesystem::path StateFilePath(const std::string& name);

// `file`'s folder as a folder of our own inside its parent.
OwnFolder StateFolderOf(const boost::filesystem::path& file);

// Reads `file` whole into `contents` (at most `maxSize` bytes); on anything
// but Read, `problem` says why.
StateFileRead ReadStateFile(const boost::filesystem::path& file, size_t maxSize, std::string& contents,
                            std::string& problem);

// ReadStateFile for a file that is normally there once written: true with
// `contents` when read; false when it is missing, and false with one warning
// record "<what>: <problem>: <file>; <consequence>" when it cannot be read or
// is not ours.
bool ReadStateFileOrWarn(const boost::filesystem::path& file, size_t maxSize, std::string& contents,
                         const std::string& what, const std::string& consequence);

// The lock of a state file, "<file>.lock", for one read-compare-write: the
// updater and the command line may both write the file at once. Waits at most
// a second; a holder only ever keeps it for one small write.
class StateFileLock
{
public:
    explicit StateFileLock(const boost::filesystem::path& file);
    StateFileLock(const StateFileLock&) = delete;
    StateFileLock& operator=(const StateFileLock&) = delete;

    bool Held() const { return lock != nullptr; }
    const boost::filesystem::path& Path() const { return path; }
    // Why the lock file could not be opened; empty when it was.
    const std::string& Problem() const { return lockFile.Problem(); }

private:
    boost::filesystem::path path;
    SafeFile lockFile; // before the lock, which must go first
    std::unique_ptr<FileLock> lock;
};

// Replaces `file` with `contents` at once, its folder first made a folder of
// our own; false with `problem` when it is not written.
bool WriteStateFile(const boost::filesystem::path& file, const std::string& contents, std::string& problem);

// The state files start with "name=value" lines (their values pass
// IsLineValue). Reads the line at `pos` when it is "`name`=...": its value into `value`, and
// `pos` moves past its line feed.
bool TakeStateLine(const std::string& contents, size_t& pos, const std::string& name, std::string& value);

} // namespace UpdateManager
} // namespace Telvora
