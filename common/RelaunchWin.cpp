#include "common/Relaunch.h"

#include <process.h>

namespace Telvora {

bool RelaunchProduct(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return false;

    // The new process's command line is the arguments joined by blanks, so each one
    // travels in double quotes; the path itself is the first one without them.
    std::vector<std::string> quoted;
    for (const std::string& argument : arguments)
        quoted.push_back(QuoteRelaunchArgument(argument));
    std::vector<const char*> argv;
    for (const std::string& argument : quoted)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    const std::string path = UnquoteProgramPath(quoted.front());
    // _execv starts the new process and ends this one with code 0; it returns only
    // when the process could not be started.
    _execv(path.c_str(), argv.data());
    return false;
}

} // namespace Telvora
