/*
 * Redirects the shell's per-user folder entries in the registry to folders under the test's home,
 * and writes the old entries back on destruction. Read and Write work on a single value through
 * Key, which owns the open registry handle. Saved carries the old values from the constructor to
 * the destructor. The staging and state paths follow from the moved local application data folder,
 * while the log folder and the user placeholder depend on the real profile.
 */
#include "support/UserFolders.h"

#include <windows.h>

#include <boost/filesystem/operations.hpp>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "common/KnownFolders.h"
#include "common/PathText.h"
#include "support/TempDir.h"

namespace TestSupport {
namespace {

const wchar_t* const shellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// The shell's value names of the folders that are moved, and their folder under home.
struct Entry
{
    const wchar_t* valueName;
    const char* folder;
};
const Entry entries[] = {
    {L"{374DE290-123F-4565-9164-39C4925E467B}", "Downloads"}, // FOLDERID_Downloads
    {L"Desktop", "Desktop"},
    {L"Local AppData", "AppData\\Local"}, // FOLDERID_LocalAppData
};

// One registry value as it was before the test, to be written back.
struct OldValue
{
    // Type and raw bytes are kept as read, so the value can be restored without interpreting it.
    std::wstring name;
    bool present = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Opens the key with just the rights to query and set values, creating it if it is absent; a
// failure throws, so an existing object holds a valid handle.
class Key
{
public:
    Key()
    {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, shellFolders, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
            throw std::runtime_error("cannot open the user's shell folders in the registry");
    }
    ~Key() { RegCloseKey(key); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY Get() const { return key; }

private:
    HKEY key = nullptr;
};

OldValue Read(const Key& key, const wchar_t* name)
{
    OldValue old;
    old.name = name;
    DWORD size = 0;
    // The first query asks only for the size. If it fails, the value is returned as not present,
    // and the destructor will then delete whatever the test wrote under that name.
    if (RegQueryValueExW(key.Get(), name, nullptr, &old.type, nullptr, &size) != ERROR_SUCCESS)
        return old;
    old.data.resize(size);
    if (RegQueryValueExW(key.Get(), name, nullptr, &old.type, old.data.data(), &size) == ERROR_SUCCESS) {
        old.data.resize(size);
        old.present = true;
    }
    return old;
}

void Write(const Key& key, const wchar_t* name, const std::wstring& path)
{
    // In bytes, with the terminating NUL counted.
    const auto size = static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t));
    if (RegSetValueExW(key.Get(), name, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path.c_str()), size) !=
        ERROR_SUCCESS)
        throw std::runtime_error("cannot move a shell folder in the registry");
}

} // namespace

struct ScopedUserFolders::Saved
{
    std::vector<OldValue> values;
};

ScopedUserFolders::ScopedUserFolders(const boost::filesystem::path& homeFolder)
    : home(homeFolder), saved(std::make_unique<Saved>())
{
    Key key;
    // All old values are read before the first one is changed.
    for (const Entry& entry : entries)
        saved->values.push_back(Read(key, entry.valueName));
    for (const Entry& entry : entries) {
        const boost::filesystem::path folder = home / entry.folder;
        // Made before the registry points to it, so the entry does not name a folder that is still
        // missing.
        boost::filesystem::create_directories(folder);
        Write(key, entry.valueName, folder.wstring());
    }
}

ScopedUserFolders::~ScopedUserFolders()
{
    // An exception must not leave a destructor, and opening the key can throw.
    try {
        Key key;
        for (const OldValue& old : saved->values) {
            if (old.present)
                RegSetValueExW(key.Get(), old.name.c_str(), 0, old.type, old.data.data(),
                               static_cast<DWORD>(old.data.size()));
            else
                RegDeleteValueW(key.Get(), old.name.c_str());
        }
    } catch (const std::exception&) {
        // Nothing left to do: the registry could not be opened again.
    }
}

boost::filesystem::path ScopedUserFolders::Staging(const std::string& sku) const
{
    return home / "AppData" / "Local" / "Telvora" / "Updater" / sku;
}

boost::filesystem::path ScopedUserFolders::State() const { return home / "AppData" / "Local" / "Telvora"; }

std::string ScopedUserFolders::UserPlaceholder() const
{
    std::string profile;
    if (!Telvora::GetKnownFolderPath(Telvora::KnownFolder::Profile, profile))
        return "";
    const std::string path = Telvora::Utf8FromPath(home);
    // The path must be longer than the profile, start with it in either letter case, and have a
    // separator right after it. With the profile C:\Users\ann, the path C:\Users\anna\t is refused
    // because the next character is "a". The length test comes first and keeps that index in
    // range.
    if (path.size() <= profile.size() || _strnicmp(path.c_str(), profile.c_str(), profile.size()) != 0 ||
        (path[profile.size()] != '\\' && path[profile.size()] != '/'))
        return "";
    // The rest keeps its leading separator: for C:\Users\ann\Temp\t it is \Temp\t, and the result
    // is "<user>/Temp/t".
    std::string rest = path.substr(profile.size());
    for (char& c : rest)
        c = c == '\\' ? '/' : c;
    return "<user>" + rest;
}

boost::filesystem::path ScopedUserFolders::LogFolder() const
{
    std::string profile;
    // Without a known profile the result is an empty path.
    if (!Telvora::GetKnownFolderPath(Telvora::KnownFolder::Profile, profile))
        return {};
    return boost::filesystem::path(profile) / "updatemanager" / "logs";
}

// Nothing to pass on, since child processes of the same user read the same registry entries.
std::map<std::string, std::string> ScopedUserFolders::ChildEnvironment() const { return {}; }

} // namespace TestSupport
