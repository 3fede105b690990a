#pragma once
// A file of our own, opened without following a link. The installer and its
// confirm file live in a folder the user (or anybody who can write there)
// controls: a symbolic link, a reparse point or a second hard link at their
// path would make us write, truncate, chmod or run somebody else's file. The
// checks are made on the opened handle, and every later operation goes through
// that handle, so the path cannot be swapped between the check and the use.
#include <chrono>
#include <cstdint>
#include <string>

#include "common/SharingRetry.h"

namespace Telvora {

enum class SafeOpenResult
{
    Opened,
    Missing, // nothing at the path
    NotOurs, // a link, a second hard link, a folder, a device or another user's file: never touched
    Failed,  // any other error (no permission, no such folder, ...)
};

class SafeFile
{
public:
    enum class Access
    {
        Read,            // an existing file, read only; a writer may hold it too
        ReadToRun,       // an existing file, read only, to be checked and then run: on
                         // Windows nobody may write, rename or delete it while it is
                         // open (POSIX has no such share mode: there it is Read)
        ReadWrite,       // an existing file
        ReadWriteCreate, // created when missing
    };

    SafeFile() = default;
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // Opens `path` (narrow text, as the other platform functions take it) when
    // it names a regular file with no other hard link, reached without a link
    // in its last element. Closes whatever was open before. While another
    // program holds the file without sharing it (a virus scanner that opened
    // it the moment it was written), the open is tried again for the wait
    // set below (the default policy's limit unless set).
    SafeOpenResult Open(const std::string& path, Access access);
    void Close();
    bool IsOpen() const { return handle != kNoHandle; }
    // Why the last Open did not give Opened: "it is a symbolic link", "it has
    // other hard links", "it belongs to another user", or the system's error text.
    const std::string& Problem() const { return problem; }
    // Whether the last Open failed because another program still held the
    // file when the wait ended, and the system's error of that last attempt.
    bool Held() const { return IsSharingViolation(error); }
    SystemError Error() const { return error; }
    // How long Open waits for a held file: the message thread waits briefly
    // and tries again on a later turn instead of freezing the window.
    void SetSharingWait(std::chrono::milliseconds wait) { sharingWait = wait; }

    // Size in bytes, -1 on error.
    int64_t Size() const;
    // Reads at most `size` bytes at `offset`; the count read (0 at the end), -1 on error.
    int64_t ReadAt(int64_t offset, char* data, int64_t size) const;
    // Writes every byte at the end of the file.
    bool Append(const char* data, int64_t size);
    bool Truncate(int64_t size);
    // Lets the owner run the file (POSIX); nothing to do on Windows.
    bool MakeExecutable();
    // Whether `path` names this very file right now (same device and file id).
    bool IsAt(const std::string& path) const;

    // The descriptor (POSIX) or HANDLE (Windows), for locking.
    intptr_t Handle() const { return handle; }

private:
    static const intptr_t kNoHandle = -1;
    intptr_t handle = kNoHandle;
    std::string problem;
    SystemError error = 0;
    std::chrono::milliseconds sharingWait{-1}; // negative: the default policy's limit

    SharingRetryPolicy SharingPolicy() const;
};

} // namespace Telvora
