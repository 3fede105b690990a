#pragma once
// An exclusive, advisory lock on a file, held for the life of the object. It
// keeps two writers of one file (two threads, or two processes such as two
// updaters of the same product) from writing it at the same time. The file is
// created when missing; its contents are not touched.
#include <boost/filesystem/path.hpp>
#include <cstdint>

namespace Telvora {

class FileLock
{
public:
    // Tries once, without waiting; Held() tells whether the lock was taken.
    explicit FileLock(const boost::filesystem::path& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Whether the file could be opened (or created) at all.
    bool Opened() const { return handle != -1; }
    bool Held() const { return held; }

private:
    // A descriptor on POSIX, a HANDLE on Windows.
    intptr_t handle = -1;
    bool held = false;
};

} // namespace Telvora
