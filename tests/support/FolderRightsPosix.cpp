/*
 * Opens a path through its mode bits or changes its owner with lchown, which acts on a symbolic
 * link itself, not on its target.
 */
#include "support/FolderRights.h"

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace TestSupport {

void LetEveryoneWrite(const boost::filesystem::path& path)
{
    namespace fs = boost::filesystem;
    const bool folder = fs::is_directory(path);
    // A folder needs the execute bits too, without which other users could not enter it.
    fs::permissions(path, folder ? fs::all_all : fs::perms(0666));
}

std::string GiveToAnotherUser(const boost::filesystem::path& path)
{
    if (geteuid() != 0)
        return "only root can give a file to another user";
    const uid_t nobody = 65534;
    if (lchown(path.c_str(), nobody, nobody) != 0)
        return std::string("lchown: ") + std::strerror(errno);
    return "";
}

} // namespace TestSupport
