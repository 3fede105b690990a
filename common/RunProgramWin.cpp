#include "common/RunProgram.h"

#include "common/ProcessStart.h"

namespace Telvora {

int RunProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    // The command line is the arguments joined by blanks, so the program name
    // is quoted for a path with spaces; callers pass only simple switches after it.
    std::string commandLine = QuoteProgramArgument(program);
    for (const std::string& argument : arguments)
        commandLine += " " + argument;

    const ProcessHandle child = StartProcess(program, commandLine);
    if (!child)
        return -1;
    DWORD exitCode = 0;
    if (WaitForSingleObject(child.Get(), INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(child.Get(), &exitCode))
        return -1;
    return static_cast<int>(exitCode);
}

} // namespace Telvora
