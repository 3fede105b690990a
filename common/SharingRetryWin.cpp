#include "common/SharingRetry.h"

#include "common/TextConversion.h"

#include <cstring>

#include <windows.h>

namespace Telvora {

namespace {

// NTSTATUS of a file that is open with its deletion pending: the Win32 layer
// turns it into ERROR_ACCESS_DENIED, which alone cannot be told from a real denial.
const LONG kStatusDeletePending = static_cast<LONG>(0xC0000056L);

// The NTSTATUS behind the last error, where ntdll says (Windows XP and later, and Wine).
LONG LastNtStatus()
{
    using Function = LONG(WINAPI*)();
    static const Function function = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        FARPROC found = ntdll != nullptr ? GetProcAddress(ntdll, "RtlGetLastNtStatus") : nullptr;
        void* address = nullptr;
        static_assert(sizeof(address) == sizeof(found), "a function address fits a data pointer");
        std::memcpy(&address, &found, sizeof(address));
        return reinterpret_cast<Function>(address);
    }();
    return function != nullptr ? function() : 0;
}

} // namespace

bool IsSharingViolation(SystemError error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_DELETE_PENDING;
}

SystemError LastSystemError()
{
    const DWORD error = GetLastError();
    // Read at once: any later call may change the thread's last status.
    if (error == ERROR_ACCESS_DENIED && LastNtStatus() == kStatusDeletePending)
        return ERROR_DELETE_PENDING;
    return error;
}

std::string SystemErrorText(SystemError error)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : L"";
    if (text != nullptr)
        LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(error) : Narrow(message);
}

} // namespace Telvora
