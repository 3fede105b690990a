/*
 * Writes the requested values into the real registry and records what has to be taken out again.
 * The constructor walks each key path level by level, noting the keys it had to create, then sets
 * the value. The destructor works from the two lists in Written: first the values, then the
 * created keys.
 */
#include "support/TestRegistry.h"

#include <windows.h>

#include <stdexcept>
#include <utility>

#include "common/TextConversion.h"

namespace TestSupport {
namespace {

// Only these three full root names are accepted; others, including short forms such as HKLM,
// throw.
HKEY Root(const std::string& name)
{
    if (name == "HKEY_LOCAL_MACHINE")
        return HKEY_LOCAL_MACHINE;
    if (name == "HKEY_CURRENT_USER")
        return HKEY_CURRENT_USER;
    if (name == "HKEY_CLASSES_ROOT")
        return HKEY_CLASSES_ROOT;
    throw std::runtime_error("unknown registry root " + name);
}

// Closes the key on scope exit, also when a later step throws.
class OpenKey
{
public:
    explicit OpenKey(HKEY key) : key(key) {}
    ~OpenKey() { RegCloseKey(key); }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    HKEY Get() const { return key; }

private:
    HKEY key;
};

} // namespace

struct ScopedRegistry::Written
{
    // Keys made here, parents before children; values set in keys that existed.
    std::vector<std::pair<HKEY, std::wstring>> madeKeys;
    // Each entry is the root, then the key path below it and the value name.
    std::vector<std::pair<HKEY, std::pair<std::wstring, std::wstring>>> setValues;
};

ScopedRegistry::ScopedRegistry(const boost::filesystem::path&, const std::vector<RegistryValue>& values)
    : written(std::make_unique<Written>())
{
    for (const RegistryValue& value : values) {
        const size_t slash = value.key.find('\\');
        const HKEY root = Root(value.key.substr(0, slash));
        const std::wstring subKey = Telvora::Widen(value.key.substr(slash + 1));
        // One level at a time, so that the keys made here are known.
        bool madeHere = false;
        // For SOFTWARE\A\B this visits SOFTWARE, SOFTWARE\A and then the full path, where find
        // returns npos and substr takes everything. Creating the full path in one call would
        // report only whether the last key was new.
        for (size_t end = subKey.find(L'\\'); ; end = subKey.find(L'\\', end + 1)) {
            const std::wstring part = subKey.substr(0, end);
            HKEY key = nullptr;
            DWORD disposition = 0;
            if (RegCreateKeyExW(root, part.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, &disposition) !=
                ERROR_SUCCESS)
                throw std::runtime_error("cannot create the registry key " + value.key);
            OpenKey open(key);
            // Overwritten on each level, so after the loop it tells whether the innermost key is
            // new.
            madeHere = disposition == REG_CREATED_NEW_KEY;
            if (madeHere)
                written->madeKeys.emplace_back(root, part);
            if (end == std::wstring::npos)
                break;
        }
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            throw std::runtime_error("cannot open the registry key " + value.key);
        OpenKey open(key);
        const std::wstring name = Telvora::Widen(value.name);
        const std::wstring text = Telvora::Widen(value.text);
        // The size is in bytes and includes the terminating NUL: "abc" takes (3 + 1) * 2 = 8.
        if (RegSetValueExW(key, name.c_str(), 0, value.expandable ? REG_EXPAND_SZ : REG_SZ,
                           reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
            throw std::runtime_error("cannot write the registry value " + value.key + "\\" + value.name);
        // A value in a key made for it needs no entry, as it goes with the key. A second value for
        // that key finds it existing and is listed, which is harmless because values are deleted
        // before keys.
        if (!madeHere)
            written->setValues.push_back({root, {subKey, name}});
    }
}

ScopedRegistry::~ScopedRegistry()
{
    for (const auto& [root, keyAndName] : written->setValues)
        RegDeleteKeyValueW(root, keyAndName.first.c_str(), keyAndName.second.c_str());
    // Reverse order removes children before their parents.
    for (auto made = written->madeKeys.rbegin(); made != written->madeKeys.rend(); ++made)
        RegDeleteTreeW(made->first, made->second.c_str());
}

} // namespace TestSupport
