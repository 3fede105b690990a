#pragma once
// An exclusive, advisory lock on an open file, held for the life of the object.
// It keeps two writers of one file (two threads, or two processes such as two
// updaters of the same product) from writing it at the same time. The file is
// opened by the caller (SafeFile, so that no link is followed) and stays open
// at least as long as the lock; its contents are not touched.
#include "common/SafeFile.h"

namespace Telvora {

class FileLock
{
public:
    // Tries once, without waiting; Held() tells whether the lock was taken.
    explicit FileLock(const SafeFile& file);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return held; }

private:
    // A descriptor on POSIX, a HANDLE on Windows; owned by the SafeFile.
    intptr_t handle = -1;
    bool held = false;
};

} // namespace Telvora
