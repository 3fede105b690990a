#include "common/RemoveFile.h"

#include <windows.h>

namespace Telvora {

bool RemoveFile(const boost::filesystem::path& path, std::string& problem, const SharingRetryPolicy& policy)
{
    const SharingOutcome outcome = RetryWhileHeld(
        [&]() -> SystemError {
            // A file that another program opened with delete sharing is only
            // marked here and goes when they close it; a second attempt on it
            // meets the pending deletion and waits for that.
            if (DeleteFileW(path.wstring().c_str()))
                return 0;
            const SystemError error = LastSystemError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : error;
        },
        policy);
    if (!outcome.Succeeded())
        problem = outcome.Describe();
    return outcome.Succeeded();
}

} // namespace Telvora
