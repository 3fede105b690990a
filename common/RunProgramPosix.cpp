#include "common/RunProgram.h"

#include "common/posix/ChildDescriptors.h"
#include "common/posix/SpawnAttributes.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

extern char** environ;

namespace Telvora {

int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& workingFolder)
{
    // The argument vector reaches the child unchanged, so the program name is
    // the plain path; quoting is only needed where a command line is rebuilt.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // A clean signal state: the calling thread's blocked signals and the
    // process's ignored SIGPIPE (set by network code) are not passed on to a
    // program that does not expect them. Spawned as it is when that fails.
    SpawnAttributes attributes;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    attributes.ResetSignals(defaults);
    // An installer that inherited our log file, sockets or lock would hold them
    // open for as long as it (or anything it leaves running) lives.
    SpawnFileActions fileActions;
    if (fileActions.Get() == nullptr || !KeepOnlyStandardDescriptors(*fileActions.Get()))
        return -1;
    if (!workingFolder.empty() && posix_spawn_file_actions_addchdir_np(fileActions.Get(), workingFolder.c_str()) != 0)
        return -1;
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), fileActions.Get(), attributes.Get(), argv.data(), environ) != 0)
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
