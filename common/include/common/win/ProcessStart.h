#pragma once
// Windows only: starting a program that inherits this process's standard
// handles and no other handle of ours (log files, sockets, locks).
#include <windows.h>

#include <string>

namespace Telvora {

// Owns a process handle.
class ProcessHandle
{
public:
    ProcessHandle() = default;
    explicit ProcessHandle(HANDLE handle) : handle(handle) {}
    ~ProcessHandle();
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    HANDLE Get() const { return handle; }
    explicit operator bool() const { return handle != nullptr; }

private:
    HANDLE handle = nullptr;
};

// Starts the program at `path` (used as given: no search path, no extension
// added) with `commandLine` as its whole command line. An empty handle when it
// cannot be started; then `*error`, when given, holds the system's error code:
// ERROR_NO_UNICODE_TRANSLATION for text that is not UTF-8 (or holds a zero
// byte), ERROR_FILENAME_EXCED_RANGE for a path or working folder of MAX_PATH
// characters or more, which the system cannot start from.
// It runs in `workingFolder` when one is given, else in ours.
ProcessHandle StartProcess(const std::string& path, const std::string& commandLine, DWORD* error = nullptr,
                           const std::string& workingFolder = {});

} // namespace Telvora
