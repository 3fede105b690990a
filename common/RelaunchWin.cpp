#include "common/Relaunch.h"

#include <cstdlib>

#include "common/win/ProcessStart.h"

namespace Telvora {

bool RelaunchProduct(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return false;

    // The new process's command line is the arguments joined by blanks, so each one
    // travels as one quoted word; the path itself is the first one without quotes.
    std::string commandLine;
    for (const std::string& argument : arguments)
        commandLine += (commandLine.empty() ? "" : " ") + RelaunchCommandLineWord(argument);
    const std::string path = UnquoteProgramPath(QuoteRelaunchArgument(arguments.front()));
    if (StartsThroughCommandInterpreter(path))
        return false;

    if (!StartProcess(path, commandLine))
        return false;
    // As an exec would: this process ends at once with code 0, without exit
    // handlers or static destructors.
    std::_Exit(0);
}

} // namespace Telvora
