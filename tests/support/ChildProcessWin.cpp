/*
 * Runs a program through CreateProcessW, with a job object in the role of the process group. A
 * file that is not a Windows program is started through the host's shell instead, and its process
 * id and exit status come back through files in a temporary folder. That choice is made once in
 * the constructor; Running() and Kill() then follow hostFiles to either the files or the process
 * handle. Both set `ended`, after which the stored result stands.
 */
#include "support/ChildProcess.h"

#include <windows.h>

#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <stdexcept>

#include "common/TextConversion.h"
#include "support/HostPath.h"
#include "support/TempDir.h"

namespace TestSupport {

// A handle closed when the holder goes away.
class OwnedHandle
{
public:
    OwnedHandle() = default;
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, other calls as null; storing both as
    // null leaves one value to test for.
    explicit OwnedHandle(HANDLE h) : value(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~OwnedHandle()
    {
        if (value != nullptr)
            CloseHandle(value);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    // Swapping hands the old handle to the temporary on the right, whose destructor closes it.
    OwnedHandle& operator=(OwnedHandle&& other) noexcept
    {
        std::swap(value, other.value);
        return *this;
    }
    HANDLE Get() const { return value; }

private:
    HANDLE value = nullptr;
};

struct ChildProcess::Handle
{
    OwnedHandle process;
    OwnedHandle job;
    // A program of the host (run by Wine): its shell writes its process id and
    // then its exit status into these files, as Wine gives no handle for it.
    std::unique_ptr<TempDir> hostFiles;
};

namespace {

// One argument as the C runtime's command-line parser reads it back: quoted when
// it is empty or holds blanks or quotes; a quote and the backslashes in front of
// it (or of the closing quote) are escaped.
std::wstring QuoteArgument(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    // Backslashes are held back because their meaning depends on what follows: they are doubled
    // before a quote and plain elsewhere. For a\"b the count is 1 at the quote, so 1 * 2 + 1 = 3
    // backslashes are written before it.
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            quoted.append(backslashes * 2 + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// The test's environment with `extra` added; names compare without case, as on Windows.
std::wstring EnvironmentBlock(const std::map<std::string, std::string>& extra)
{
    // The key is the upper-case name, so Path and PATH are one entry, and the original spelling is
    // kept beside the value.
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> entries;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
            const std::wstring text = entry;
            // Searching from index 1 splits "=C:=C:\dir" at index 3, into the name "=C:" and the
            // value "C:\dir".
            const size_t equals = text.find(L'=', 1); // "=C:=C:\..." entries start with '='
            if (equals != std::wstring::npos)
                entries[Upper(text.substr(0, equals))] = {text.substr(0, equals), text.substr(equals + 1)};
        }
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : extra)
        entries[Upper(Telvora::Widen(name))] = {Telvora::Widen(name), Telvora::Widen(value)};
    // Each entry ends with a null character and one more ends the block, as in A=1, null, B=2,
    // null, null.
    std::wstring result;
    for (const auto& entry : entries)
        result += entry.second.first + L"=" + entry.second.second + L'\0';
    return result + L'\0';
}

// Whether `program` is a file that is not a Windows program (Wine runs such files
// as programs of the host).
bool IsHostProgram(const std::string& program)
{
    std::ifstream file(program, std::ios::binary);
    if (!file)
        file.open(program + ".exe", std::ios::binary);
    char magic[2] = {};
    // A file that is missing or shorter than two bytes is not taken for a host program; one
    // starting with "#!" is.
    return file.read(magic, 2) && !(magic[0] == 'M' && magic[1] == 'Z');
}

std::string ShellQuote(const std::string& text)
{
    // Nothing is special to the shell inside single quotes except the quote itself, which closes,
    // adds an escaped quote and reopens: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The host's shell runs the program with the redirections and the environment
// asked for, and records its process id and exit status where this side can read them.
std::vector<std::string> HostShellCommand(const ChildOptions& options, const TempDir& files)
{
    const auto target = [&](const std::string& path) {
        return path.empty() ? std::string("/dev/null") : ShellQuote(HostPath(path));
    };
    const std::string mode = options.appendOutput ? ">>" : ">";
    std::string script;
    if (!options.workingDirectory.empty())
        script += "cd " + ShellQuote(HostPath(options.workingDirectory)) + " || exit; ";
    // env takes the NAME=value words in front of the program as additions to the environment it
    // passes on.
    script += "/usr/bin/env";
    for (const auto& [name, value] : options.environment)
        script += " " + ShellQuote(name + "=" + value);
    script += " " + ShellQuote(HostPath(options.argv[0]));
    for (size_t i = 1; i < options.argv.size(); ++i)
        script += " " + ShellQuote(options.argv[i]);
    // Equal paths turn into 2>&1, so both streams share one open file.
    script += " </dev/null " + mode + target(options.outputPath) + " 2" +
              (options.errorPath == options.outputPath ? std::string(">&1") : mode + target(options.errorPath));
    // The program runs in the background so that its id can be written while it runs. The status
    // goes to status.part and is then renamed, because Running() takes the mere existence of
    // "status" as the end and must not read a half-written file.
    script += " & echo $! >" + ShellQuote(HostPath(files / "pid")) + "; wait $!; echo $? >" +
              ShellQuote(HostPath(files / "status.part")) + "; mv " + ShellQuote(HostPath(files / "status.part")) +
              " " + ShellQuote(HostPath(files / "status"));
    return {HostProgram("/bin/sh"), "-c", script};
}

HANDLE OpenTarget(const std::string& path, bool append)
{
    // The child can use these handles only if they are inheritable.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (path.empty())
        return CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                           nullptr);
    // Append access without general write access puts each write at the end of the file. The
    // sharing flags let the test read the output while the child still writes.
    return CreateFileW(Telvora::Widen(path).c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

ChildProcess::ChildProcess(const ChildOptions& options) : handle(std::make_unique<Handle>()), ownGroup(options.ownGroup)
{
    if (options.argv.empty())
        throw std::runtime_error("no program to start");
    std::vector<std::string> argv = options.argv;
    if (IsHostProgram(options.argv[0])) {
        handle->hostFiles = std::make_unique<TempDir>("host-program");
        argv = HostShellCommand(options, *handle->hostFiles);
    }
    std::wstring commandLine;
    for (const std::string& arg : argv)
        commandLine += (commandLine.empty() ? L"" : L" ") + QuoteArgument(Telvora::Widen(arg));
    std::wstring environment = EnvironmentBlock(options.environment);

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // This process's copies of the standard handles close when the constructor returns; the child
    // keeps its inherited ones.
    OwnedHandle in(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                               nullptr));
    OwnedHandle out(OpenTarget(options.outputPath, options.appendOutput));
    // Stays empty when both streams go to one file, so that the shared handle has one owner and is
    // closed once.
    OwnedHandle separateErr;
    if (options.errorPath != options.outputPath)
        separateErr = OwnedHandle(OpenTarget(options.errorPath, options.appendOutput));
    const HANDLE err = options.errorPath == options.outputPath ? out.Get() : separateErr.Get();
    if (in.Get() == nullptr || out.Get() == nullptr || err == nullptr)
        throw std::runtime_error("cannot open the standard handles for " + options.argv[0]);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.Get();
    startup.hStdOutput = out.Get();
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    const std::wstring directory = Telvora::Widen(options.workingDirectory);
    // With a group, the child starts suspended, so it is in the job before it can start anything
    // that would be outside it.
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | (options.ownGroup ? CREATE_SUSPENDED : 0);
    // CreateProcessW may write into the command line, hence the modifiable buffer. With no
    // application name it takes the program from the first word and searches for it, whatever
    // searchPath says.
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, flags, &environment[0],
                        directory.empty() ? nullptr : directory.c_str(), &startup, &info))
        throw std::runtime_error("cannot start " + options.argv[0] + " (error " + std::to_string(GetLastError()) + ")");
    OwnedHandle thread(info.hThread);
    handle->process = OwnedHandle(info.hProcess);
    if (options.ownGroup) {
        // The job stands for the process group: killing it ends what the child started.
        handle->job = OwnedHandle(CreateJobObjectW(nullptr, nullptr));
        // Without a job the child still runs, and Kill() then ends just the process itself.
        if (handle->job.Get() != nullptr)
            AssignProcessToJobObject(handle->job.Get(), info.hProcess);
        ResumeThread(info.hThread);
    }
}

ChildProcess::~ChildProcess()
{
    if (!ended)
        Kill();
}

bool ChildProcess::Running()
{
    if (ended)
        return false;
    if (handle->hostFiles) {
        const boost::filesystem::path status = *handle->hostFiles / "status";
        if (!boost::filesystem::exists(status))
            return true;
        exitCode = std::atoi(ReadFile(status).c_str());
        ended = true;
        return false;
    }
    if (handle->process.Get() == nullptr)
        return true;
    if (WaitForSingleObject(handle->process.Get(), 0) == WAIT_OBJECT_0) {
        DWORD code = 0;
        // Codes above the int range turn negative: 0xC0000005 is reported as -1073741819.
        if (GetExitCodeProcess(handle->process.Get(), &code))
            exitCode = static_cast<int>(code);
        ended = true;
        return false;
    }
    return true;
}

bool ChildProcess::Waitable() const { return !handle->hostFiles; }

void ChildProcess::Terminate() { Kill(); }

void ChildProcess::Signal(int signal)
{
    if (ended)
        return;
    // Kill() may store an exit code through Running(), so the result for a signal is set after it.
    Kill();
    // What the POSIX side reports for a child ended by a signal.
    exitCode = -1;
    termSignal = signal;
}

void ChildProcess::Kill()
{
    if (ended)
        return;
    if (handle->hostFiles) {
        // Asks once more, so that a program that has already finished keeps its real exit status.
        if (!Running())
            return;
        // The host's kill command, not waited for: nothing here can wait for it either.
        const std::string pid = ReadFile(*handle->hostFiles / "pid");
        if (!pid.empty()) {
            ChildOptions options;
            // The file holds the id and the newline from echo, which is cut off: "4711\n" gives
            // "4711".
            options.argv = {HostProgram("/bin/kill"), "-KILL", pid.substr(0, pid.find('\n'))};
            ChildProcess stop(options);
            stop.Wait(std::chrono::seconds(5));
        }
        exitCode = -1;
        ended = true;
        return;
    }
    if (handle->job.Get() != nullptr)
        TerminateJobObject(handle->job.Get(), 1);
    if (handle->process.Get() != nullptr) {
        TerminateProcess(handle->process.Get(), 1);
        // Termination is not complete when the call returns, so this waits up to ten seconds
        // before Running() fetches the exit code. That is 1 for a child ended here, or its own
        // code if it had already exited.
        WaitForSingleObject(handle->process.Get(), 10000);
        Running();
    }
    ended = true;
}

} // namespace TestSupport
