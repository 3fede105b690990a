#pragma once
// Helpers of the Windows-side tests: temporary folders, files and registry
// keys that clean up after themselves, with the Win32 API only.
#include <chrono>
#include <string>
#include <vector>

#include <windows.h>

namespace WinTest {

// A fresh folder under the temporary folder, removed with its contents.
class TempDir
{
public:
    explicit TempDir(const std::string& name = "updater-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path; }
    std::string operator/(const std::string& child) const { return path + "\\" + child; }

private:
    std::string path;
};

// A registry key created for one test under HKEY_CURRENT_USER or
// HKEY_LOCAL_MACHINE, deleted with everything below it.
class ScopedRegKey
{
public:
    ScopedRegKey(HKEY root, const std::string& subKey);
    ~ScopedRegKey();
    ScopedRegKey(const ScopedRegKey&) = delete;
    ScopedRegKey& operator=(const ScopedRegKey&) = delete;

    bool IsOpen() const { return key != nullptr; }
    // Writes a string value of `type` (REG_SZ, REG_EXPAND_SZ).
    bool SetString(const std::string& name, DWORD type, const std::string& data);

private:
    HKEY root;
    std::wstring subKey;
    HKEY key = nullptr;
};

// One of the user's shell folders (a value name of "User Shell Folders", such
// as "Local AppData") pointed at `path` while the object lives, then put back.
// The shell follows the change at once; the folder must exist.
class ScopedShellFolder
{
public:
    ScopedShellFolder(const wchar_t* valueName, const std::string& path);
    ~ScopedShellFolder();
    ScopedShellFolder(const ScopedShellFolder&) = delete;
    ScopedShellFolder& operator=(const ScopedShellFolder&) = delete;

    bool Moved() const { return moved; }

private:
    std::wstring name;
    HKEY folders = nullptr;
    bool present = false;
    bool moved = false;
    DWORD oldType = REG_NONE;
    std::vector<BYTE> oldData;
};

void MakeFolder(const std::string& path);
bool CopyTo(const std::string& from, const std::string& to);
bool FileExists(const std::string& path);
std::string ReadFile(const std::string& path);
// Creates or replaces `path` with `text` (a failed test when it cannot).
void WriteText(const std::string& path, const std::string& text);
// Waits (bounded) until `path` can be read and holds something, and returns
// its content, or "" on time-out. (A file another program has just put there
// can exist a moment before it can be opened.)
std::string WaitForFile(const std::string& path, std::chrono::milliseconds timeout);
// Whether this runs under Wine rather than Windows.
bool RunningUnderWine();
// Value of an environment variable, "" when unset.
std::string Environment(const char* name);

} // namespace WinTest
