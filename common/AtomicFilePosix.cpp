#include "common/AtomicFile.h"

#include "common/SharingRetry.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Telvora {
namespace {

std::string ErrnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const std::string& contents)
{
    const char* data = contents.data();
    size_t left = contents.size();
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// The rename is durable only once the folder's entry is on the disk too.
void SyncFolder(const boost::filesystem::path& folder)
{
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

} // namespace

bool ReplaceFileAtomically(const boost::filesystem::path& target, const std::string& contents, std::string& error)
{
    const boost::filesystem::path temporary = TemporaryFileFor(target);
    // O_EXCL with O_CREAT fails on any existing name, a symbolic link included.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = ErrnoText("cannot create " + temporary.string());
        return false;
    }
    bool ok = WriteAll(fd, contents);
    if (!ok)
        error = ErrnoText("cannot write " + temporary.string());
    if (ok && fsync(fd) != 0) {
        error = ErrnoText("cannot flush " + temporary.string());
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        error = ErrnoText("cannot close " + temporary.string());
        ok = false;
    }
    // rename replaces the directory entry: a link at `target` is replaced, its
    // destination is left alone.
    if (ok) {
        const SharingOutcome renamed = RetryWhileHeld(
            [&]() -> SystemError { return rename(temporary.c_str(), target.c_str()) == 0 ? 0 : LastSystemError(); });
        if (!renamed.Succeeded()) {
            error = "cannot rename " + temporary.string() + " to " + target.string() + ": " + renamed.Describe();
            ok = false;
        }
    }
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    SyncFolder(target.parent_path());
    return true;
}

} // namespace Telvora
