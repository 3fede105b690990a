#include "common/win/ProcessStart.h"

#include "common/TextConversion.h"

#include <vector>

namespace Telvora {

ProcessHandle::~ProcessHandle()
{
    if (handle != nullptr)
        CloseHandle(handle);
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept : handle(other.handle) { other.handle = nullptr; }

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept
{
    if (this != &other) {
        if (handle != nullptr)
            CloseHandle(handle);
        handle = other.handle;
        other.handle = nullptr;
    }
    return *this;
}

namespace {

// Inheritable copies of this process's standard handles, closed again when the
// child has been started; the originals keep their own inheritance flags.
class StandardHandleCopies
{
public:
    StandardHandleCopies()
    {
        const DWORD ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        for (int i = 0; i < 3; ++i) {
            const HANDLE original = GetStdHandle(ids[i]);
            HANDLE copy = nullptr;
            if (original != nullptr && original != INVALID_HANDLE_VALUE &&
                DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &copy, 0, TRUE,
                                DUPLICATE_SAME_ACCESS)) {
                copies[i] = copy;
                list.push_back(copy);
            }
        }
    }
    ~StandardHandleCopies()
    {
        for (const HANDLE copy : list)
            CloseHandle(copy);
    }
    StandardHandleCopies(const StandardHandleCopies&) = delete;
    StandardHandleCopies& operator=(const StandardHandleCopies&) = delete;

    HANDLE Input() const { return copies[0]; }
    HANDLE Output() const { return copies[1]; }
    HANDLE Error() const { return copies[2]; }
    std::vector<HANDLE>& List() { return list; }

private:
    HANDLE copies[3] = {};
    std::vector<HANDLE> list;
};

// A process-thread attribute list that restricts inheritance to `handles`.
class InheritedHandleList
{
public:
    explicit InheritedHandleList(std::vector<HANDLE>& handles)
    {
        if (handles.empty())
            return;
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        buffer.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size))
            return;
        initialised = true;
        if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                      handles.size() * sizeof(HANDLE), nullptr, nullptr))
            ready = list;
    }
    ~InheritedHandleList()
    {
        if (initialised)
            DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer.data()));
    }
    InheritedHandleList(const InheritedHandleList&) = delete;
    InheritedHandleList& operator=(const InheritedHandleList&) = delete;

    // Null when there is nothing to inherit or the list could not be made.
    LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return ready; }

private:
    std::vector<char> buffer;
    bool initialised = false;
    LPPROC_THREAD_ATTRIBUTE_LIST ready = nullptr;
};

} // namespace

ProcessHandle StartProcess(const std::string& path, const std::string& commandLine, DWORD* error,
                           const std::string& workingFolder)
{
    // Only the standard handles are passed on, named in an explicit list; any
    // other handle of ours, inheritable or not, stays here. Without standard
    // handles (a GUI process) nothing at all is inherited.
    StandardHandleCopies standard;
    const InheritedHandleList inherited(standard.List());

    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof(startup);
    DWORD flags = 0;
    BOOL inherit = FALSE;
    if (inherited.Get() != nullptr) {
        startup.StartupInfo.cb = sizeof(STARTUPINFOEXW);
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = standard.Input();
        startup.StartupInfo.hStdOutput = standard.Output();
        startup.StartupInfo.hStdError = standard.Error();
        startup.lpAttributeList = inherited.Get();
        flags = EXTENDED_STARTUPINFO_PRESENT;
        inherit = TRUE;
    } else {
        startup.StartupInfo.cb = sizeof(STARTUPINFOW);
    }

    // Text without an exact UTF-16 form is refused rather than changed into
    // some other program, argument or folder.
    std::wstring program;
    std::wstring line;
    std::wstring folder;
    if (!WidenExactly(path, program) || !WidenExactly(commandLine, line) ||
        !WidenExactly(workingFolder, folder)) {
        if (error != nullptr)
            *error = ERROR_NO_UNICODE_TRANSLATION;
        return ProcessHandle();
    }
    // CreateProcess takes no program path and no working folder of MAX_PATH
    // characters or more, "\\?\" form or not (and Wine corrupts its own heap
    // on such a folder): refused here, the same way everywhere.
    if (program.size() >= MAX_PATH || folder.size() >= MAX_PATH) {
        if (error != nullptr)
            *error = ERROR_FILENAME_EXCED_RANGE;
        return ProcessHandle();
    }
    // CreateProcessW may write into the command line buffer.
    std::vector<wchar_t> lineBuffer(line.begin(), line.end());
    lineBuffer.push_back(L'\0');
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), lineBuffer.data(), nullptr, nullptr, inherit, flags, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &process)) {
        // Read before the handle copies and the attribute list are released.
        if (error != nullptr)
            *error = GetLastError();
        return ProcessHandle();
    }
    CloseHandle(process.hThread);
    return ProcessHandle(process.hProcess);
}

} // namespace Telvora
