#include "common/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Telvora {

// flock locks belong to the open file description, so a second open of the same
// file conflicts even inside one process.
FileLock::FileLock(const boost::filesystem::path& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    handle = fd;
    held = flock(fd, LOCK_EX | LOCK_NB) == 0;
}

FileLock::~FileLock()
{
    if (handle >= 0)
        close(static_cast<int>(handle)); // releases the lock
}

} // namespace Telvora
