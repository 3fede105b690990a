/*
 * Lists the folder's entries before removing them, so the iterator never walks a directory that is
 * changing, and creates the folder if it is missing.
 */
#include "support/UserFolders.h"

#include <boost/filesystem/operations.hpp>
#include <vector>

namespace TestSupport {

void EmptyFolder(const boost::filesystem::path& folder)
{
    boost::system::error_code error;
    std::vector<boost::filesystem::path> entries;
    for (boost::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    for (const boost::filesystem::path& entry : entries)
        boost::filesystem::remove_all(entry);
    boost::filesystem::create_directories(folder);
}

} // namespace TestSupport
