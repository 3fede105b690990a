#pragma once
// POSIX only: owners of the attribute and file-action objects that
// posix_spawn takes.
#include <signal.h>
#include <spawn.h>

namespace Telvora {

class SpawnAttributes
{
public:
    SpawnAttributes();
    ~SpawnAttributes();
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    // Null when the object could not be made.
    const posix_spawnattr_t* Get() const { return ready ? &attributes : nullptr; }

    // A clean signal state for the child, whatever this process changed: no
    // blocked signal, and default handling of the signals in `defaults`.
    // `extraFlags` go with the flags this needs (POSIX_SPAWN_SETSID, say).
    // False when a setting is refused.
    bool ResetSignals(const sigset_t& defaults, short extraFlags = 0);

private:
    posix_spawnattr_t attributes;
    bool ready = false;
};

class SpawnFileActions
{
public:
    SpawnFileActions();
    ~SpawnFileActions();
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    // Null when the object could not be made.
    posix_spawn_file_actions_t* Get() { return ready ? &actions : nullptr; }

private:
    posix_spawn_file_actions_t actions;
    bool ready = false;
};

} // namespace Telvora
