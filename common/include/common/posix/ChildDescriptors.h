#pragma once
// POSIX only: what a started program inherits of this process's descriptors.
#include <spawn.h>

namespace Telvora {

// Makes the spawn with `actions` give the child standard input, output and
// error only: no log file, socket, lock or display connection of ours. glibc
// closes the rest in the child; elsewhere every descriptor above 2 of this
// process is marked close-on-exec first. False when that cannot be arranged.
bool KeepOnlyStandardDescriptors(posix_spawn_file_actions_t& actions);

// The descriptor the child finds a passed file at (PassDescriptor).
constexpr int kPassedDescriptor = 3;

// As KeepOnlyStandardDescriptors, but the child also gets `fd` of this
// process as kPassedDescriptor, open and not closed on exec, so that the
// child can be this very file ("/dev/fd/3"). `fd` itself is not changed.
bool PassDescriptor(posix_spawn_file_actions_t& actions, int fd);

} // namespace Telvora
