/*
 * Owns the posix_spawn attribute and file-action objects, destroying each only if its
 * initialisation succeeded. The constructors record that in ready, which the destructors and
 * ResetSignals check before they touch the object.
 */
#include "common/posix/SpawnAttributes.h"

namespace Telvora {

SpawnAttributes::SpawnAttributes() { ready = posix_spawnattr_init(&attributes) == 0; }

SpawnAttributes::~SpawnAttributes()
{
    if (ready)
        posix_spawnattr_destroy(&attributes);
}

bool SpawnAttributes::ResetSignals(const sigset_t& defaults, short extraFlags)
{
    if (!ready)
        return false;
    // An empty mask leaves no signal blocked in the spawned program, whatever the calling thread
    // blocks.
    sigset_t none;
    sigemptyset(&none);
    const short flags = static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extraFlags);
    const bool flagsSet = posix_spawnattr_setflags(&attributes, flags) == 0;
    const bool maskSet = posix_spawnattr_setsigmask(&attributes, &none) == 0;
    const bool defaultsSet = posix_spawnattr_setsigdefault(&attributes, &defaults) == 0;
    return flagsSet && maskSet && defaultsSet;
}

SpawnFileActions::SpawnFileActions() { ready = posix_spawn_file_actions_init(&actions) == 0; }

SpawnFileActions::~SpawnFileActions()
{
    if (ready)
        posix_spawn_file_actions_destroy(&actions);
}

} // namespace Telvora
