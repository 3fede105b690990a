// Windows known folders through the shell, narrowed to the ANSI code page.
#include "common/KnownFolders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <cstdio>

namespace Telvora {
namespace {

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
        CoTaskMemFree(widePath);
        return false;
    }
    char buffer[MAX_PATH] = {};
    BOOL usedDefault = FALSE;
    int length = WideCharToMultiByte(CP_ACP, 0, widePath, -1, buffer, MAX_PATH, nullptr, &usedDefault);
    CoTaskMemFree(widePath);
    if (length == 0 || usedDefault) {
        std::printf("GetLastError after WideCharToMultiByte returned %d\n", static_cast<int>(GetLastError()));
        return false;
    }
    out = buffer;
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
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&GetModulePath), &module)) {
        std::fprintf(stderr, "GetModuleHandle returned %d\n", static_cast<int>(GetLastError()));
        module = nullptr;
    }
    char buffer[MAX_PATH] = {};
    GetModuleFileNameA(module, buffer, MAX_PATH);
    return buffer;
}

std::string DataFolder()
{
    return "C:\\ProgramData\\Telvora\\";
}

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
