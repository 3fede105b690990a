#include "common/SafeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Telvora {

namespace {

int Descriptor(intptr_t handle) { return static_cast<int>(handle); }

} // namespace

SafeFile::~SafeFile() { Close(); }

void SafeFile::Close()
{
    if (handle != kNoHandle)
        close(Descriptor(handle));
    handle = kNoHandle;
}

SafeOpenResult SafeFile::Open(const std::string& path, Access access)
{
    Close();
    problem.clear();
    error = 0;
    // O_NOFOLLOW refuses a symbolic link as the last element; O_NONBLOCK keeps
    // a FIFO planted at the path from blocking the open (it is refused below).
    int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    switch (access) {
    case Access::Read:
    case Access::ReadToRun:
        flags |= O_RDONLY;
        break;
    case Access::ReadWrite:
        flags |= O_RDWR | O_APPEND;
        break;
    case Access::ReadWriteCreate:
        flags |= O_RDWR | O_APPEND | O_CREAT;
        break;
    }
    // A program that is running cannot be opened for writing (ETXTBSY): an
    // installer still ending, for one.
    int fd = -1;
    const SharingOutcome opening = RetryWhileHeld(
        [&]() -> SystemError {
            fd = open(path.c_str(), flags, 0644);
            return fd < 0 ? LastSystemError() : 0;
        },
        SharingPolicy());
    if (fd < 0) {
        error = opening.error;
        if (error == ENOENT)
            return SafeOpenResult::Missing;
        if (error == ELOOP || error == EMLINK) {
            problem = "it is a symbolic link";
            return SafeOpenResult::NotOurs;
        }
        if (error == EISDIR) {
            problem = "it is not a regular file";
            return SafeOpenResult::NotOurs;
        }
        problem = opening.Describe();
        return SafeOpenResult::Failed;
    }

    struct stat info
    {
    };
    if (fstat(fd, &info) != 0) {
        problem = std::strerror(errno);
        close(fd);
        return SafeOpenResult::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
        problem = "it is not a regular file";
        close(fd);
        return SafeOpenResult::NotOurs;
    }
    // No links left is a file renamed over or removed since it was opened: still
    // the file that was at the path (a store's reader meets that every time a
    // writer replaces it), and nobody else's.
    if (info.st_nlink > 1) {
        problem = "it has other hard links";
        close(fd);
        return SafeOpenResult::NotOurs;
    }
    // Another user's file in a folder of ours was put there by somebody who
    // could (root excepted, who can do anything anyway).
    if (info.st_uid != geteuid() && info.st_uid != 0) {
        problem = "it belongs to another user";
        close(fd);
        return SafeOpenResult::NotOurs;
    }
    const int status = fcntl(fd, F_GETFL);
    if (status != -1)
        fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    handle = fd;
    return SafeOpenResult::Opened;
}

int64_t SafeFile::Size() const
{
    struct stat info
    {
    };
    if (!IsOpen() || fstat(Descriptor(handle), &info) != 0)
        return -1;
    return static_cast<int64_t>(info.st_size);
}

int64_t SafeFile::ReadAt(int64_t offset, char* data, int64_t size) const
{
    if (!IsOpen() || offset < 0 || size < 0)
        return -1;
    for (;;) {
        const ssize_t n = pread(Descriptor(handle), data, static_cast<size_t>(size), static_cast<off_t>(offset));
        if (n >= 0)
            return static_cast<int64_t>(n);
        if (errno != EINTR)
            return -1;
    }
}

bool SafeFile::Append(const char* data, int64_t size)
{
    if (!IsOpen() || size < 0)
        return false;
    int64_t done = 0;
    while (done < size) {
        const ssize_t n = write(Descriptor(handle), data + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool SafeFile::Truncate(int64_t size)
{
    return IsOpen() && size >= 0 && ftruncate(Descriptor(handle), static_cast<off_t>(size)) == 0;
}

bool SafeFile::MakeExecutable()
{
    struct stat info
    {
    };
    if (!IsOpen() || fstat(Descriptor(handle), &info) != 0)
        return false;
    return fchmod(Descriptor(handle), (info.st_mode & 07777) | S_IXUSR) == 0;
}

bool SafeFile::IsAt(const std::string& path) const
{
    struct stat opened
    {
    };
    struct stat named
    {
    };
    if (!IsOpen() || fstat(Descriptor(handle), &opened) != 0 || lstat(path.c_str(), &named) != 0)
        return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino && S_ISREG(named.st_mode) &&
           named.st_nlink == 1;
}

} // namespace Telvora
