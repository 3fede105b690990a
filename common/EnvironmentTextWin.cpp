/*
 * Reads an environment variable as wide text and returns it narrowed; an unset, empty or
 * unconvertible name gives false.
 */
#include "common/EnvironmentText.h"

#include "common/TextConversion.h"

#include <windows.h>

#include <vector>

namespace Telvora {

bool GetEnvironmentText(const std::string& name, std::string& value)
{
    std::wstring wideName;
    if (name.empty() || !WidenExactly(name, wideName))
        return false;
    std::vector<wchar_t> buffer(256);
    // Another thread may make the value longer between the calls: bounded retries.
    for (int attempt = 0; attempt < 4; ++attempt) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wideName.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        // Zero can mean unset, empty or failed; the error cleared beforehand tells them apart, and
        // an empty value counts as success.
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return false;
            value.clear();
            return GetLastError() == ERROR_SUCCESS;
        }
        if (length < buffer.size()) {
            value = Narrow(std::wstring(buffer.data(), length));
            return true;
        }
        // When the buffer is too small, the length includes the terminating null: 300 characters
        // report 301, which then fits.
        buffer.resize(length);
    }
    return false;
}

} // namespace Telvora
