/*
 * Reads the Windows version number of a file by parsing its bytes. The file is wrapped in a
 * ByteSource, ReadPeFileVersion walks the image through it, and FormatFileVersion makes the text.
 */
#include "common/FileVersion.h"

#include "common/PeVersionReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Telvora {
namespace {

// A regular file opened read-only, read with pread (no shared file position).
class FileByteSource : public ByteSource
{
public:
    explicit FileByteSource(const std::string& path)
    {
        // O_NONBLOCK: opening a FIFO must not wait for a writer; it is
        // refused just below like every other non-regular entry.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat info{};
        // The size is taken once and bounds later reads. Whatever fails here is closed again, so
        // IsOpen also tells that this is a regular file.
        if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
            size = static_cast<uint64_t>(info.st_size);
        else
            Close();
    }
    ~FileByteSource() override { Close(); }
    // A copy would close the same descriptor a second time.
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    bool IsOpen() const { return fd >= 0; }
    uint64_t Size() const override { return size; }

    bool Read(uint64_t offset, void* out, size_t count) const override
    {
        // Subtracting from size, instead of adding offset and count, cannot overflow: with size
        // 100 and offset 90, a count up to 10 passes.
        if (offset > size || count > size - offset)
            return false;
        char* target = static_cast<char*>(out);
        while (count > 0) {
            const ssize_t got = pread(fd, target, count, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            // Zero means that the file has become shorter since it was opened; a partly filled
            // buffer counts as a failure.
            if (got <= 0)
                return false;
            target += got;
            offset += static_cast<uint64_t>(got);
            count -= static_cast<size_t>(got);
        }
        return true;
    }

private:
    void Close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    int fd = -1;
    uint64_t size = 0;
};

} // namespace

bool ReadFileVersion(const std::string& path, std::string& version)
{
    FileByteSource file(path);
    FixedFileVersion fileVersion;
    if (!file.IsOpen() || !ReadPeFileVersion(file, fileVersion))
        return false;
    version = FormatFileVersion(fileVersion);
    return true;
}

} // namespace Telvora
