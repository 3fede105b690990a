// Windows known folders through the shell, as UTF-8.
#include "common/KnownFolders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <cstdio>
#include <vector>

#include "common/TextConversion.h"

namespace Telvora {
namespace {

// ProgramData leaves the switch by break and shares the final return with values that have no
// case, so the function has a result for whatever it is given.
const KNOWNFOLDERID& FolderId(KnownFolder folder)
{
    switch (folder) {
    case KnownFolder::Profile: return FOLDERID_Profile;
    case KnownFolder::Desktop: return FOLDERID_Desktop;
    case KnownFolder::Downloads: return FOLDERID_Downloads;
    case KnownFolder::ProgramFilesX86: return FOLDERID_ProgramFilesX86;
    case KnownFolder::ProgramFilesX64: return FOLDERID_ProgramFilesX64;
    case KnownFolder::ProgramData: break;
    }
    return FOLDERID_ProgramData;
}

bool FolderPath(const KNOWNFOLDERID& id, std::string& out)
{
    PWSTR widePath = nullptr;
    HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &widePath);
    if (FAILED(result) || widePath == nullptr) {
        // The shell asks for this call even after a failure, and CoTaskMemFree accepts a null
        // pointer.
        CoTaskMemFree(widePath);
        return false;
    }
    // Copying first lets the shell's buffer be freed right away, so the early return below has
    // nothing left to release.
    const std::wstring wide(widePath);
    CoTaskMemFree(widePath);
    // Any length, any script; only a name with no UTF-8 form (an unpaired
    // surrogate) cannot be handed on without naming another folder.
    std::string converted;
    if (!NarrowExactly(wide, converted)) {
        std::printf("GetLastError after WideCharToMultiByte returned %d\n", static_cast<int>(ERROR_NO_UNICODE_TRANSLATION));
        return false;
    }
    out = converted;
    return true;
}

} // namespace

bool GetKnownFolderPath(KnownFolder folder, std::string& out)
{
    return FolderPath(FolderId(folder), out);
}

std::string GetModulePath()
{
    HMODULE module = nullptr;
    // Looking up an address inside this function finds the module that contains it: the DLL, if
    // this code is built into one, and not the program that loaded it. With the unchanged
    // reference count no FreeLibrary is due.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&GetModulePath), &module)) {
        std::fprintf(stderr, "GetModuleHandle returned %d\n", static_cast<int>(GetLastError()));
        // For a null module GetModuleFileNameW gives the path of the running program.
        module = nullptr;
    }
    // The buffer grows until the whole name fits (a long-path-aware program may
    // live in a folder beyond the classic limit).
    std::vector<wchar_t> buffer(MAX_PATH);
    // Starting at 260 characters and doubling, the eighth try has 33280, more than the 32767 a
    // Windows path can reach.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        // A length equal to the buffer size means that the name was cut. A complete name is
        // shorter, because the terminating zero is not counted.
        if (length < buffer.size())
            return Narrow(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
    return {};
}

// The separator at the end lets callers append a file name directly.
std::string DataFolder()
{
    return "C:\\ProgramData\\Telvora\\";
}

// The per-user base comes from the shell and is stored apart from the name below it; out stays
// unchanged when the shell gives no folder.
bool GetStateFolder(OwnFolder& out)
{
    std::string base;
    if (!FolderPath(FOLDERID_LocalAppData, base))
        return false;
    out = OwnFolder{base, {"Telvora"}};
    return true;
}

bool GetStagingFolder(OwnFolder& out)
{
    std::string base;
    if (!FolderPath(FOLDERID_LocalAppData, base))
        return false;
    out = OwnFolder{base, {"Telvora", "Updater"}};
    return true;
}

} // namespace Telvora
