#include "common/AtomicFile.h"

#include <boost/filesystem/operations.hpp>

namespace Telvora {

boost::filesystem::path TemporaryFileFor(const boost::filesystem::path& target)
{
    // Hidden on POSIX, and never mistaken for the real file by a reader.
    const boost::filesystem::path name = "." + target.filename().string() + ".%%%%%%%%%%%%.tmp";
    return target.parent_path() / boost::filesystem::unique_path(name);
}

} // namespace Telvora
