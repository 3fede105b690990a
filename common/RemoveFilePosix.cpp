/*
 * Unlinks a path, retrying under the caller's policy while the file is held.
 */
#include "common/RemoveFile.h"

#include <cerrno>
#include <unistd.h>

namespace Telvora {

bool RemoveFile(const boost::filesystem::path& path, std::string& problem, const SharingRetryPolicy& policy)
{
    const SharingOutcome outcome = RetryWhileHeld(
        [&]() -> SystemError {
            // A file that is already gone counts as removed.
            if (unlink(path.c_str()) == 0 || errno == ENOENT)
                return 0;
            return LastSystemError();
        },
        policy);
    // On success the caller's text stays untouched.
    if (!outcome.Succeeded())
        problem = outcome.Describe();
    return outcome.Succeeded();
}

} // namespace Telvora
