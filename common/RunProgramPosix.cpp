#include "common/RunProgram.h"

#include "common/posix/ChildDescriptors.h"
#include "common/posix/SpawnAttributes.h"

#include <cerrno>
#include <string>
#include <csignal>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

extern char** environ;

namespace Telvora {

namespace {

// Starts `executable` with `arguments` after `name` (the child's argv[0]) and
// waits for it: see RunProgram. `passed` >= 0 is given to the child as
// kPassedDescriptor.
int SpawnAndWait(const std::string& executable, const std::string& name, const std::vector<std::string>& arguments,
                 const std::string& workingFolder, int passed)
{
    // The argument vector reaches the child unchanged, so the program name is
    // the plain path; quoting is only needed where a command line is rebuilt.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(name.c_str()));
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
    if (fileActions.Get() == nullptr ||
        !(passed >= 0 ? PassDescriptor(*fileActions.Get(), passed) : KeepOnlyStandardDescriptors(*fileActions.Get())))
        return -1;
    if (!workingFolder.empty() && posix_spawn_file_actions_addchdir_np(fileActions.Get(), workingFolder.c_str()) != 0)
        return -1;
    pid_t pid = 0;
    if (posix_spawn(&pid, executable.c_str(), fileActions.Get(), attributes.Get(), argv.data(), environ) != 0)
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

} // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& workingFolder)
{
    return SpawnAndWait(program, program, arguments, workingFolder, -1);
}

int RunOpenedProgram(const SafeFile& file, const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingFolder)
{
    // The child's kPassedDescriptor is the checked file, and the child is
    // started as that descriptor's file: whatever is at `program` by then is
    // not looked at. A script's interpreter is given "/dev/fd/3" as the
    // script, which the child's descriptor keeps open.
    return SpawnAndWait("/dev/fd/" + std::to_string(kPassedDescriptor), program, arguments, workingFolder,
                        static_cast<int>(file.Handle()));
}

} // namespace Telvora
