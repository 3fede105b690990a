#include "common/Relaunch.h"

#include "common/posix/ChildDescriptors.h"
#include "common/posix/SpawnAttributes.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace Telvora {

bool RelaunchProduct(const std::vector<std::string>& arguments)
{
    if (arguments.empty() || arguments.front().empty())
        return false;

    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnAttributes attributes;
    SpawnFileActions fileActions;
    if (attributes.Get() == nullptr || fileActions.Get() == nullptr)
        return false;

    // Its own session, so the product survives the updater and its terminal; default
    // signal handling and an empty mask, whatever the toolkit changed in this process.
    sigset_t allSignals;
    sigfillset(&allSignals);
    if (!attributes.ResetSignals(allSignals, POSIX_SPAWN_SETSID))
        return false;

    // The product gets the standard streams only, not the updater's display
    // connection, log files or sockets.
    if (!KeepOnlyStandardDescriptors(*fileActions.Get()))
        return false;

    // posix_spawn, not posix_spawnp: the path is used as given. glibc reports a
    // failed exec (missing file, not executable) as the result.
    pid_t pid = 0;
    return posix_spawn(&pid, argv[0], fileActions.Get(), attributes.Get(), argv.data(), environ) == 0;
}

} // namespace Telvora
