#include "common/AtomicFile.h"

#include <chrono>
#include <thread>

#include <windows.h>

namespace Telvora {
namespace {

std::string LastErrorText(const std::string& what)
{
    return what + " (error " + std::to_string(GetLastError()) + ")";
}

bool WriteAll(HANDLE file, const std::string& contents)
{
    const char* data = contents.data();
    size_t left = contents.size();
    while (left > 0) {
        const DWORD chunk = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// Whether `target` is a plain file, the only thing a reader can be holding open.
bool IsPlainFile(const boost::filesystem::path& target)
{
    const DWORD attributes = GetFileAttributesW(target.wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// Renames `temporary` over `target`. Windows refuses to replace a file that is
// open, even by a reader that shares deletion (classic NTFS rename rules, and
// Wine's): readers hold the file only for one small read, so the rename is
// tried again for a bounded time while the refusal lasts.
bool MoveOver(const boost::filesystem::path& temporary, const boost::filesystem::path& target)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(temporary.wstring().c_str(), target.wstring().c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = GetLastError();
        const bool held = (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) && IsPlainFile(target);
        if (!held || attempt >= 400 || std::chrono::steady_clock::now() >= deadline) {
            SetLastError(error);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(attempt < 20 ? 1 : 5));
    }
}

} // namespace

bool ReplaceFileAtomically(const boost::filesystem::path& target, const std::string& contents, std::string& error)
{
    const boost::filesystem::path temporary = TemporaryFileFor(target);
    // CREATE_NEW fails on any existing name, a symbolic link or junction included.
    HANDLE file = CreateFileW(temporary.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = LastErrorText("cannot create " + temporary.string());
        return false;
    }
    bool ok = WriteAll(file, contents);
    if (!ok)
        error = LastErrorText("cannot write " + temporary.string());
    if (ok && !FlushFileBuffers(file)) {
        error = LastErrorText("cannot flush " + temporary.string());
        ok = false;
    }
    CloseHandle(file);
    // Replacing moves the new entry over the old one; a link there is replaced,
    // not followed.
    if (ok && !MoveOver(temporary, target)) {
        error = LastErrorText("cannot rename " + temporary.string() + " to " + target.string());
        ok = false;
    }
    if (!ok) {
        DeleteFileW(temporary.wstring().c_str());
        return false;
    }
    return true;
}

} // namespace Telvora
