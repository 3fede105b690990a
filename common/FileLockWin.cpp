#include "common/FileLock.h"

#include <windows.h>

namespace Telvora {

namespace {
// Windows byte-range locks are mandatory: the lock covers one byte far past any
// real file end, so that it excludes other lockers but never blocks the writes
// and reads of the file's contents.
const DWORD kLockOffsetHigh = 0x7fffffff;
} // namespace

FileLock::FileLock(const boost::filesystem::path& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    handle = reinterpret_cast<intptr_t>(file);
    OVERLAPPED where = {};
    where.OffsetHigh = kLockOffsetHigh;
    held = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) != 0;
}

FileLock::~FileLock()
{
    if (handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle)); // releases the lock
}

} // namespace Telvora
