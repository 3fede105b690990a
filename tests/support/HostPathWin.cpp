#include "support/HostPath.h"

#include <windows.h>

#include <memory>

#include "common/TextConversion.h"

namespace TestSupport {
namespace {

// Wine's own conversions between its drives and the host's file system, found at
// run time (kernel32 has them only under Wine).
using ToUnix = char*(CDECL*)(const wchar_t*);
using ToDos = wchar_t*(CDECL*)(const char*);

// Through void(*)(), the generic function pointer type, as GetProcAddress's
// result is not of the function's own type.
template <typename Function>
Function WineFunction(const char* name)
{
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const FARPROC found = kernel == nullptr ? nullptr : GetProcAddress(kernel, name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

} // namespace

std::string HostPath(const boost::filesystem::path& path)
{
    const auto convert = WineFunction<ToUnix>("wine_get_unix_file_name");
    if (convert == nullptr)
        return path.string();
    char* converted = convert(path.wstring().c_str());
    if (converted == nullptr)
        return path.string();
    std::string result = converted;
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}

std::string HostProgram(const std::string& hostProgram)
{
    const auto convert = WineFunction<ToDos>("wine_get_dos_file_name");
    if (convert == nullptr)
        return hostProgram;
    wchar_t* converted = convert(hostProgram.c_str());
    if (converted == nullptr)
        return hostProgram;
    std::string result = Telvora::Narrow(converted);
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}

} // namespace TestSupport
