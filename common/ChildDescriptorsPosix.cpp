#include "common/posix/ChildDescriptors.h"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
#define TELVORA_SPAWN_CLOSEFROM 1
#endif

namespace Telvora {

#ifndef TELVORA_SPAWN_CLOSEFROM
namespace {

// Marks every open descriptor above 2 close-on-exec, as listed by /proc/self/fd.
bool MarkOthersCloseOnExec()
{
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr)
        return false;
    std::vector<int> descriptors;
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && fd > 2 && fd != dirfd(folder))
            descriptors.push_back(static_cast<int>(fd));
    }
    closedir(folder);
    for (const int fd : descriptors) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0)
            fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
    return true;
}

} // namespace
#endif

bool KeepOnlyStandardDescriptors(posix_spawn_file_actions_t& actions)
{
#ifdef TELVORA_SPAWN_CLOSEFROM
    // Closed in the child between fork and exec, so descriptors that another
    // thread opens meanwhile are covered too.
    return posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
#else
    (void)actions;
    return MarkOthersCloseOnExec();
#endif
}

bool PassDescriptor(posix_spawn_file_actions_t& actions, int fd)
{
    // dup2 gives the child's copy no close-on-exec flag, also when `fd`
    // already is kPassedDescriptor (glibc 2.29 and later).
    if (fd < 0 || posix_spawn_file_actions_adddup2(&actions, fd, kPassedDescriptor) != 0)
        return false;
#ifdef TELVORA_SPAWN_CLOSEFROM
    return posix_spawn_file_actions_addclosefrom_np(&actions, kPassedDescriptor + 1) == 0;
#else
    return MarkOthersCloseOnExec();
#endif
}

} // namespace Telvora
