#pragma once
// POSIX only: what a started program inherits of this process's descriptors.
#include <spawn.h>

namespace Telvora {

// Makes the spawn with `actions` give the child standard input, output and
// error only: no log file, socket, lock or display connection of ours. glibc
// closes the rest in the child; elsewhere every descriptor above 2 of this
// process is marked close-on-exec first. False when that cannot be arranged.
bool KeepOnlyStandardDescriptors(posix_spawn_file_actions_t& actions);

} // namespace Telvora
