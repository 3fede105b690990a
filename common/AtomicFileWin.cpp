#include "common/AtomicFile.h"

#include "common/PathText.h"
#include "common/RemoveFile.h"
#include "common/SharingRetry.h"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <vector>

#include <windows.h>

namespace Telvora {
namespace {

std::string LastErrorText(const std::string& what)
{
    return what + " (" + SystemErrorText(GetLastError()) + ")";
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

// The rename that Windows 10 (1607 and later) offers for this: with POSIX
// semantics the new file replaces the old one even while readers have it open
// (they share deletion), and they go on reading the old one. Older systems,
// other file systems and Wine refuse the request; MoveOver below is used then.
bool ReplaceWithPosixSemantics(HANDLE file, const boost::filesystem::path& target)
{
    const FILE_INFO_BY_HANDLE_CLASS renameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22); // FileRenameInfoEx
    const DWORD flags = 0x1 | 0x2; // FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS
    // The name goes to the native layer as it is: an absolute NT path.
    std::vector<wchar_t> full(32768, L'\0');
    const DWORD length =
        GetFullPathNameW(target.wstring().c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size())
        return false;
    std::wstring name(full.data(), length);
    if (name.rfind(L"\\\\?\\", 0) == 0)
        name = L"\\??\\" + name.substr(4);
    else if (name.rfind(L"\\\\", 0) == 0)
        name = L"\\??\\UNC\\" + name.substr(2);
    else
        name = L"\\??\\" + name;
    const size_t nameBytes = name.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t), 0);
    FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    // The flags share the first member's place (a union with ReplaceIfExists).
    std::memcpy(buffer.data(), &flags, sizeof(flags));
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(buffer.data() + offsetof(FILE_RENAME_INFO, FileName), name.data(), nameBytes);
    return SetFileInformationByHandle(file, renameInfoEx, buffer.data(), static_cast<DWORD>(buffer.size())) != 0;
}

// Renames `temporary` over `target` the classic way, which fails while the
// target is open at all (NTFS's rules before POSIX semantics, and Wine's):
// with an access denial when its holder shares deletion, as the store's
// readers do for their one small read, and a sharing violation when it does
// not, as a virus scanner may. Both are waited out; any other error is final.
SharingOutcome MoveOver(const boost::filesystem::path& temporary, const boost::filesystem::path& target)
{
    SystemError denied = 0;
    SharingOutcome outcome = RetryWhileHeld([&]() -> SystemError {
        // A reader keeps the file only for one small read: a short burst of
        // tries without waiting finds the moment between two reads, where a
        // pause would let the next reader in first. A longer holder is left
        // to the pauses between bursts.
        const auto burstEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        SystemError error = 0;
        for (int attempt = 0; attempt < 10000; ++attempt) {
            if (MoveFileExW(temporary.wstring().c_str(), target.wstring().c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                return 0;
            error = LastSystemError();
            denied = 0;
            if (error == ERROR_ACCESS_DENIED && IsPlainFile(target)) {
                denied = error;
                error = ERROR_SHARING_VIOLATION;
            }
            if (!IsSharingViolation(error) || std::chrono::steady_clock::now() >= burstEnd)
                break;
            SwitchToThread();
        }
        return error;
    });
    // The record names what the system said, not the stand-in above.
    if (denied != 0 && outcome.error == ERROR_SHARING_VIOLATION)
        outcome.error = denied;
    return outcome;
}

} // namespace

bool ReplaceFileAtomically(const boost::filesystem::path& target, const std::string& contents, std::string& error)
{
    const boost::filesystem::path temporary = TemporaryFileFor(target);
    // CREATE_NEW fails on any existing name, a symbolic link or junction included.
    HANDLE file = INVALID_HANDLE_VALUE;
    const SharingOutcome creating = RetryWhileHeld([&]() -> SystemError {
        file = CreateFileW(temporary.wstring().c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        return file == INVALID_HANDLE_VALUE ? LastSystemError() : 0;
    });
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot create " + Utf8FromPath(temporary) + " (" + creating.Describe() + ")";
        return false;
    }
    bool ok = WriteAll(file, contents);
    if (!ok)
        error = LastErrorText("cannot write " + Utf8FromPath(temporary));
    if (ok && !FlushFileBuffers(file)) {
        error = LastErrorText("cannot flush " + Utf8FromPath(temporary));
        ok = false;
    }
    // Replacing moves the new entry over the old one; a link there is replaced,
    // not followed.
    const bool replaced = ok && ReplaceWithPosixSemantics(file, target);
    CloseHandle(file);
    if (replaced)
        return true;
    if (ok) {
        const SharingOutcome moved = MoveOver(temporary, target);
        if (!moved.Succeeded()) {
            error = "cannot rename " + Utf8FromPath(temporary) + " to " + Utf8FromPath(target) + " (" + moved.Describe() + ")";
            ok = false;
        }
    }
    if (!ok) {
        std::string ignored;
        RemoveFile(temporary, ignored);
        return false;
    }
    return true;
}

} // namespace Telvora
