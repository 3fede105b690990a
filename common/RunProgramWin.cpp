#include "common/RunProgram.h"

#include <process.h>

namespace Telvora {

int RunProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    // _spawnv joins the vector into one command line, so the program name must
    // be quoted for a path with spaces; callers pass only simple switches after it.
    const std::string first = QuoteProgramArgument(program);
    std::vector<const char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(first.c_str());
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    // Wait mode returns the child's exit code, or -1 when it cannot be started.
    const intptr_t result = _spawnv(_P_WAIT, program.c_str(), argv.data());
    return static_cast<int>(result);
}

} // namespace Telvora
