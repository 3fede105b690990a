#pragma once
// Helpers of the Windows-side tests: temporary folders, files and registry
// keys that clean up after themselves, with the Win32 API only.
#include <chrono>
#include <string>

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

void MakeFolder(const std::string& path);
bool CopyTo(const std::string& from, const std::string& to);
bool FileExists(const std::string& path);
std::string ReadFile(const std::string& path);
// Creates or replaces `path` with `text` (a failed test when it cannot).
void WriteText(const std::string& path, const std::string& text);
// Waits (bounded) until `path` exists and returns its content, or "" on time-out.
std::string WaitForFile(const std::string& path, std::chrono::milliseconds timeout);
// Value of an environment variable, "" when unset.
std::string Environment(const char* name);

} // namespace WinTest
