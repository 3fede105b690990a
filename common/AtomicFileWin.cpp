#include "common/AtomicFile.h"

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
    if (ok && !MoveFileExW(temporary.wstring().c_str(), target.wstring().c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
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
