#include "common/FileLock.h"

#include <sys/file.h>

namespace Telvora {

// flock locks belong to the open file description, so a second open of the same
// file conflicts even inside one process.
FileLock::FileLock(const SafeFile& file)
{
    if (!file.IsOpen())
        return;
    handle = file.Handle();
    held = flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) == 0;
}

FileLock::~FileLock()
{
    if (held)
        flock(static_cast<int>(handle), LOCK_UN);
}

} // namespace Telvora
