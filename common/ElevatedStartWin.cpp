#include "common/win/ElevatedStart.h"

#include "common/TextConversion.h"

#include <objbase.h>
#include <shellapi.h>

namespace Telvora {

namespace {

// COM on the calling thread while the shell runs the verb, which it may hand to
// shell extensions. A thread that already has COM in another mode keeps it.
class ThreadCom
{
public:
    ThreadCom() : result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ThreadCom()
    {
        if (SUCCEEDED(result))
            CoUninitialize();
    }
    ThreadCom(const ThreadCom&) = delete;
    ThreadCom& operator=(const ThreadCom&) = delete;

private:
    HRESULT result;
};

} // namespace

ProcessHandle StartElevated(const std::string& path, const std::string& parameters, DWORD* error,
                            const std::string& workingFolder)
{
    const ThreadCom com;
    // The shell takes no "\\?\" names: the path goes as it is, converted exactly
    // or not at all.
    std::wstring file;
    std::wstring arguments;
    std::wstring folder;
    if (!WidenExactly(path, file) || !WidenExactly(parameters, arguments) ||
        !WidenExactly(workingFolder, folder)) {
        if (error != nullptr)
            *error = ERROR_NO_UNICODE_TRANSLATION;
        return ProcessHandle();
    }

    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // The process handle is kept for waiting; the call returns only once the
    // start is settled, and failures come back as error codes, not message boxes.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = arguments.empty() ? nullptr : arguments.c_str();
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        if (error != nullptr)
            *error = GetLastError();
        return ProcessHandle();
    }
    // A start without a process to wait for cannot give an exit code.
    if (info.hProcess == nullptr) {
        if (error != nullptr)
            *error = ERROR_INVALID_HANDLE;
        return ProcessHandle();
    }
    return ProcessHandle(info.hProcess);
}

} // namespace Telvora
