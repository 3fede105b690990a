#include "common/SafeFile.h"

#include "common/win/AccessControl.h"
#include "common/SharingRetry.h"
#include "common/win/WidePath.h"

#include <windows.h>

namespace Telvora {

namespace {

HANDLE Native(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

} // namespace

SafeFile::~SafeFile() { Close(); }

void SafeFile::Close()
{
    if (handle != kNoHandle)
        CloseHandle(Native(handle));
    handle = kNoHandle;
}

SafeOpenResult SafeFile::Open(const std::string& path, Access access)
{
    Close();
    problem.clear();
    error = 0;
    // Readers and the writer share the file as on POSIX: the confirm file is
    // written from the installer while the download still holds it, a second
    // downloader must be able to open it and find it locked, and a discard may
    // delete it. Only a file opened to be run is pinned: from its check to its
    // start nobody may change, rename or delete it.
    // READ_CONTROL lets the owner be read through the handle.
    DWORD desired = GENERIC_READ | READ_CONTROL;
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    DWORD disposition = OPEN_EXISTING;
    if (access == Access::ReadToRun)
        share = FILE_SHARE_READ;
    if (access == Access::ReadWrite || access == Access::ReadWriteCreate)
        desired |= GENERIC_WRITE;
    if (access == Access::ReadWriteCreate)
        disposition = OPEN_ALWAYS;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link or junction itself
    // instead of its target; the attributes below then show what was opened.
    HANDLE file = INVALID_HANDLE_VALUE;
    const SharingOutcome opening = RetryWhileHeld(
        [&]() -> SystemError {
            file = CreateFileW(WidePath(path).c_str(), desired, share, nullptr, disposition,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            return file == INVALID_HANDLE_VALUE ? LastSystemError() : 0;
        },
        SharingPolicy());
    if (file == INVALID_HANDLE_VALUE) {
        error = opening.error;
        // Nothing at the path, its folder included (ENOENT on POSIX for both).
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return SafeOpenResult::Missing;
        if (error == ERROR_CANT_ACCESS_FILE || error == ERROR_CANT_RESOLVE_FILENAME) {
            problem = "it is a symbolic link";
            return SafeOpenResult::NotOurs;
        }
        problem = opening.Describe();
        return SafeOpenResult::Failed;
    }

    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(file, &info)) {
        problem = SystemErrorText(GetLastError());
        CloseHandle(file);
        return SafeOpenResult::Failed;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        problem = "it is a symbolic link";
        CloseHandle(file);
        return SafeOpenResult::NotOurs;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || GetFileType(file) != FILE_TYPE_DISK) {
        problem = "it is not a regular file";
        CloseHandle(file);
        return SafeOpenResult::NotOurs;
    }
    // No links left is a file replaced or deleted since it was opened: still the
    // file that was at the path, and nobody else's.
    if (info.nNumberOfLinks > 1) {
        problem = "it has other hard links";
        CloseHandle(file);
        return SafeOpenResult::NotOurs;
    }
    if (!TrustedOwner(file, problem)) {
        CloseHandle(file);
        return SafeOpenResult::NotOurs;
    }
    handle = reinterpret_cast<intptr_t>(file);
    return SafeOpenResult::Opened;
}

int64_t SafeFile::Size() const
{
    LARGE_INTEGER size = {};
    if (!IsOpen() || !GetFileSizeEx(Native(handle), &size))
        return -1;
    return static_cast<int64_t>(size.QuadPart);
}

int64_t SafeFile::ReadAt(int64_t offset, char* data, int64_t size) const
{
    if (!IsOpen() || offset < 0 || size < 0)
        return -1;
    const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xffffffffu);
    where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD read = 0;
    if (!ReadFile(Native(handle), data, wanted, &read, &where))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return static_cast<int64_t>(read);
}

bool SafeFile::Append(const char* data, int64_t size)
{
    if (!IsOpen() || size < 0)
        return false;
    LARGE_INTEGER none = {};
    if (!SetFilePointerEx(Native(handle), none, nullptr, FILE_END))
        return false;
    int64_t done = 0;
    while (done < size) {
        const int64_t left = size - done;
        const DWORD wanted = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(Native(handle), data + done, wanted, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

bool SafeFile::Truncate(int64_t size)
{
    if (!IsOpen() || size < 0)
        return false;
    LARGE_INTEGER where = {};
    where.QuadPart = size;
    return SetFilePointerEx(Native(handle), where, nullptr, FILE_BEGIN) && SetEndOfFile(Native(handle));
}

bool SafeFile::MakeExecutable() { return IsOpen(); }

bool SafeFile::IsAt(const std::string& path) const
{
    if (!IsOpen())
        return false;
    BY_HANDLE_FILE_INFORMATION opened = {};
    if (!GetFileInformationByHandle(Native(handle), &opened))
        return false;
    // Attributes only: no access right is asked for, so the file's sharing never refuses this.
    HANDLE named = CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION current = {};
    const bool read = GetFileInformationByHandle(named, &current) != 0;
    CloseHandle(named);
    return read && (current.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
           current.dwVolumeSerialNumber == opened.dwVolumeSerialNumber &&
           current.nFileIndexHigh == opened.nFileIndexHigh && current.nFileIndexLow == opened.nFileIndexLow &&
           current.nNumberOfLinks == 1;
}

} // namespace Telvora
