#include "common/win/WidePath.h"

#include "common/TextConversion.h"

#include <windows.h>

#include <cwchar>
#include <vector>

namespace Telvora {
namespace {

// Folders may not be longer than this without the prefix (room is kept for a
// file name of 8.3 characters).
constexpr size_t kShortLimit = MAX_PATH - 12;

bool StartsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

} // namespace

std::wstring LongPathForm(const std::wstring& path)
{
    // Already in the system's own form ("\\?\", "\\.\"): nothing to add.
    if (path.size() < kShortLimit || StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\"))
        return path;
    // The prefix turns off the system's clean-up of the name, so it is made
    // full first; GetFullPathNameW itself has no length limit.
    std::vector<wchar_t> full(path.size() + MAX_PATH);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return path;
        if (length < full.size()) {
            const std::wstring resolved(full.data(), length);
            if (StartsWith(resolved, L"\\\\"))
                return L"\\\\?\\UNC\\" + resolved.substr(2);
            if (resolved.size() >= 3 && resolved[1] == L':' && resolved[2] == L'\\')
                return L"\\\\?\\" + resolved;
            return path;
        }
        full.resize(length + 1);
    }
    return path;
}

std::wstring WidePath(const std::string& path)
{
    std::wstring wide;
    if (!WidenExactly(path, wide))
        return {};
    return LongPathForm(wide);
}

} // namespace Telvora
