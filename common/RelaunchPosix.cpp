#include "common/Relaunch.h"

#include "common/ChildDescriptors.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace Telvora {

namespace {

// RAII for the spawn attribute and file-action objects.
struct SpawnAttributes
{
    posix_spawnattr_t value;
    bool ok = posix_spawnattr_init(&value) == 0;
    ~SpawnAttributes()
    {
        if (ok)
            posix_spawnattr_destroy(&value);
    }
};

struct SpawnFileActions
{
    posix_spawn_file_actions_t value;
    bool ok = posix_spawn_file_actions_init(&value) == 0;
    ~SpawnFileActions()
    {
        if (ok)
            posix_spawn_file_actions_destroy(&value);
    }
};

} // namespace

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
    if (!attributes.ok || !fileActions.ok)
        return false;

    // Its own session, so the product survives the updater and its terminal; default
    // signal handling and an empty mask, whatever the toolkit changed in this process.
    sigset_t noSignals;
    sigset_t allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (posix_spawnattr_setflags(&attributes.value, flags) != 0 ||
        posix_spawnattr_setsigmask(&attributes.value, &noSignals) != 0 ||
        posix_spawnattr_setsigdefault(&attributes.value, &allSignals) != 0)
        return false;

    // The product gets the standard streams only, not the updater's display
    // connection, log files or sockets.
    if (!KeepOnlyStandardDescriptors(fileActions.value))
        return false;

    // posix_spawn, not posix_spawnp: the path is used as given. glibc reports a
    // failed exec (missing file, not executable) as the result.
    pid_t pid = 0;
    return posix_spawn(&pid, argv[0], &fileActions.value, &attributes.value, argv.data(), environ) == 0;
}

} // namespace Telvora
