#include "common/RunProgram.h"

#include <cerrno>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

extern char** environ;

namespace Telvora {

int RunProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    // The argument vector reaches the child unchanged, so the program name is
    // the plain path; quoting is only needed where a command line is rebuilt.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // glibc reports a failed exec as exit code 127 of the child; that is a failure anyway.
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return -1;
}

} // namespace Telvora
