#include "common/RunProgram.h"

#include "common/win/ElevatedStart.h"
#include "common/win/ProgramStarters.h"

namespace Telvora {

ProgramStarters SystemStarters(const std::string& workingFolder)
{
    ProgramStarters starters;
    starters.start = [workingFolder](const std::string& path, const std::string& commandLine, DWORD& error) {
        return StartProcess(path, commandLine, &error, workingFolder);
    };
    starters.startElevated = [workingFolder](const std::string& path, const std::string& parameters, DWORD& error) {
        return StartElevated(path, parameters, &error, workingFolder);
    };
    return starters;
}

int RunProgramWith(const ProgramStarters& starters, const std::string& program,
                   const std::vector<std::string>& arguments)
{
    // The arguments are joined by blanks as they are (callers pass only simple
    // switches). The same text follows the quoted program path on the command
    // line and is the parameters of an elevated start, so both ways pass the
    // installer the same arguments.
    std::string parameters;
    for (size_t i = 0; i < arguments.size(); ++i)
        parameters += (i == 0 ? "" : " ") + arguments[i];
    const std::string commandLine = QuoteProgramArgument(program) + (arguments.empty() ? "" : " " + parameters);

    DWORD error = ERROR_SUCCESS;
    ProcessHandle child = starters.start(program, commandLine, error);
    // Windows refuses to create a process whose manifest requires administrator
    // rights for a caller without them, and wants it started through the shell,
    // which asks the user. A declined request, like every other failure, is a
    // program that could not be started.
    if (!child && error == ERROR_ELEVATION_REQUIRED) {
        error = ERROR_SUCCESS;
        child = starters.startElevated(program, parameters, error);
    }
    if (!child)
        return -1;

    DWORD exitCode = 0;
    if (WaitForSingleObject(child.Get(), INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(child.Get(), &exitCode))
        return -1;
    return static_cast<int>(exitCode);
}

int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& workingFolder)
{
    return RunProgramWith(SystemStarters(workingFolder), program, arguments);
}

int RunOpenedProgram(const SafeFile& file, const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingFolder)
{
    // Windows starts a program by its path; the caller's handle denies
    // writing, renaming and deleting the file while it is open, so the path
    // names the checked file until the program has started.
    (void)file;
    return RunProgram(program, arguments, workingFolder);
}

} // namespace Telvora
