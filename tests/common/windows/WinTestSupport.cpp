/*
 * Gives Windows tests scratch folders, registry keys and file helpers built on wide Win32 calls.
 * Paths and names arrive as narrow strings and are widened at each call. The scoped classes change
 * the system in their constructors and undo it in their destructors, so the object must outlive
 * whatever depends on the change. Constructors do not throw on a failed Win32 call; they leave an
 * empty path, a null key or a false flag, which the destructors check before undoing anything.
 */
#include "WinTestSupport.h"

#include <gtest/gtest.h>

#include "common/TextConversion.h"
#include "common/win/WidePath.h"
#include "support/WaitUntil.h"

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace WinTest {
namespace {

// Deletes depth first, because RemoveDirectoryW only removes an empty folder.
void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            // Following these two entries would recurse into the same folder without end, or climb
            // out and delete the parent's contents.
            if (name == L"." || name == L"..")
                continue;
            const std::wstring child = folder + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(find, &entry));
        // The search handle must be closed before the folder itself is removed, as an open one
        // keeps the folder in use.
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

} // namespace

TempDir::TempDir(const std::string& name)
{
    wchar_t base[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    // CreateDirectoryW fails on an existing name, so success means the folder is new. The counter
    // grows with each attempt: process 1234 tries name-1234-1, then name-1234-2. After 100
    // failures path stays empty.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = Telvora::Narrow(base) + name + "-" + std::to_string(GetCurrentProcessId()) +
                                      "-" + std::to_string(++counter);
        if (CreateDirectoryW(Telvora::Widen(candidate).c_str(), nullptr)) {
            path = candidate;
            return;
        }
    }
}

TempDir::~TempDir()
{
    if (!path.empty())
        RemoveTree(Telvora::WidePath(path));
}

ScopedRegKey::ScopedRegKey(HKEY root, const std::string& subKey) : root(root), subKey(Telvora::Widen(subKey))
{
    // The bare subKey here would be the narrow parameter, which hides the wide member.
    if (RegCreateKeyExW(root, this->subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        key = nullptr;
}

ScopedRegKey::~ScopedRegKey()
{
    if (key == nullptr)
        return;
    RegCloseKey(key);
    RegDeleteTreeW(root, subKey.c_str());
    RegDeleteKeyW(root, subKey.c_str());
}

bool ScopedRegKey::SetString(const std::string& name, DWORD type, const std::string& data)
{
    const std::wstring wideName = Telvora::Widen(name);
    const std::wstring wideData = Telvora::Widen(data);
    // The registry counts bytes including the terminator: "abc" takes (3 + 1) * 2 = 8.
    const DWORD bytes = static_cast<DWORD>((wideData.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, wideName.c_str(), 0, type, reinterpret_cast<const BYTE*>(wideData.c_str()), bytes) ==
           ERROR_SUCCESS;
}

void MakeFolder(const std::string& path)
{
    CreateDirectoryW(Telvora::WidePath(path).c_str(), nullptr);
}

bool CopyTo(const std::string& from, const std::string& to)
{
    // FALSE lets the copy replace an existing target.
    return CopyFileW(Telvora::WidePath(from).c_str(), Telvora::WidePath(to).c_str(), FALSE) != FALSE;
}

bool FileExists(const std::string& path)
{
    // True for folders as well as files.
    return GetFileAttributesW(Telvora::WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A file that cannot be opened gives "", just like an empty one; WaitForFile relies on this to
// keep waiting.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(Telvora::WidePath(path).c_str(), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    HANDLE file = CreateFileW(Telvora::WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // On failure this returns from WriteText only, so the calling test goes on unless it checks
    // for the failure.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

ScopedShellFolder::ScopedShellFolder(const wchar_t* valueName, const std::string& path) : name(valueName)
{
    const wchar_t* const key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &folders,
                        nullptr) != ERROR_SUCCESS) {
        folders = nullptr;
        return;
    }
    DWORD size = 0;
    // The first query, without a buffer, yields type and size; the second fetches the bytes. If
    // the value does not exist, present stays false and the destructor deletes the value instead
    // of restoring it.
    if (RegQueryValueExW(folders, name.c_str(), nullptr, &oldType, nullptr, &size) == ERROR_SUCCESS) {
        oldData.resize(size);
        present = RegQueryValueExW(folders, name.c_str(), nullptr, &oldType, oldData.data(), &size) == ERROR_SUCCESS;
        oldData.resize(size);
    }
    const std::wstring wide = Telvora::Widen(path);
    moved = RegSetValueExW(folders, name.c_str(), 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                           static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

ScopedShellFolder::~ScopedShellFolder()
{
    if (folders == nullptr)
        return;
    // Type and raw bytes go back unchanged, so unexpanded variables in the old value survive.
    if (present)
        RegSetValueExW(folders, name.c_str(), 0, oldType, oldData.data(), static_cast<DWORD>(oldData.size()));
    else
        RegDeleteValueW(folders, name.c_str());
    RegCloseKey(folders);
}

std::string WaitForFile(const std::string& path, std::chrono::milliseconds timeout)
{
    std::string content;
    TestSupport::WaitUntil(
        [&] {
            content = FileExists(path) ? ReadFile(path) : std::string();
            return !content.empty();
        },
        timeout, std::chrono::milliseconds(50));
    return content;
}

bool RunningUnderWine()
{
    // ntdll is loaded in every process, and only Wine's exports this function.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string Environment(const char* name)
{
    // Holds the longest value Windows allows, 32767 characters, plus the terminator.
    wchar_t value[32768] = {};
    const DWORD length = GetEnvironmentVariableW(Telvora::Widen(name).c_str(), value, 32768);
    return length == 0 ? std::string() : Telvora::Narrow(value);
}

} // namespace WinTest
