/*
 * Makes a program file busy by running a copy of /bin/sleep from the wanted path, and ends it with
 * SIGKILL on request.
 */
#include "support/posix/BusyProgram.h"

#include <boost/filesystem/operations.hpp>
#include <csignal>

#include "support/WaitUntil.h"

namespace fs = boost::filesystem;

namespace TestSupport {

namespace {

// Whether some process runs the program at `path`: once its image is mapped,
// the file is busy.
bool SomeProcessRuns(const fs::path& path)
{
    boost::system::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        // Links of processes that have ended or belong to others may be unreadable; the empty path
        // returned then matches nothing, and the search goes on.
        boost::system::error_code ignored;
        if (fs::read_symlink(it->path() / "exe", ignored) == path)
            return true;
    }
    return false;
}

} // namespace

BusyProgram::BusyProgram(const fs::path& copy, int seconds)
{
    fs::copy_file("/bin/sleep", copy, fs::copy_options::overwrite_existing);
    process = std::make_unique<BackgroundProcess>(std::vector<std::string>{copy.string(), std::to_string(seconds)},
                                                  std::map<std::string, std::string>{});
    // The child exists before it has executed the copy, so starting it is not enough; `started` is
    // false if ten seconds pass first.
    started = WaitUntil([&] { return SomeProcessRuns(copy); }, std::chrono::seconds(10), std::chrono::milliseconds(10));
}

bool BusyProgram::End()
{
    process->Signal(SIGKILL);
    return process->Wait(std::chrono::seconds(10));
}

} // namespace TestSupport
