#include "common/FileLock.h"

#include <windows.h>

namespace Telvora {

namespace {
// Windows byte-range locks are mandatory: the lock covers one byte far past any
// real file end, so that it excludes other lockers but never blocks the writes
// and reads of the file's contents.
const DWORD kLockOffsetHigh = 0x7fffffff;
} // namespace

FileLock::FileLock(const SafeFile& file)
{
    if (!file.IsOpen())
        return;
    handle = file.Handle();
    OVERLAPPED where = {};
    where.OffsetHigh = kLockOffsetHigh;
    held = LockFileEx(reinterpret_cast<HANDLE>(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &where) != 0;
}

FileLock::~FileLock()
{
    if (!held)
        return;
    OVERLAPPED where = {};
    where.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(reinterpret_cast<HANDLE>(handle), 0, 1, 0, &where);
}

} // namespace Telvora
