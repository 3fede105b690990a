#include "common/AtomicFile.h"

#include <boost/filesystem/operations.hpp>

namespace Telvora {

boost::filesystem::path TemporaryFileFor(const boost::filesystem::path& target)
{
    // Hidden on POSIX, and never mistaken for the real file by a reader.
    // Built from path objects: the file's name is never narrowed on the way.
    boost::filesystem::path name = ".";
    name += target.filename();
    name += ".%%%%%%%%%%%%.tmp";
    return target.parent_path() / boost::filesystem::unique_path(name);
}

} // namespace Telvora
