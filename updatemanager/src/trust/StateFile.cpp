/*
 * Reads, locks and replaces small state files, and picks their "name=value" lines apart. Reading
 * and writing both start by checking the folder that holds the file; reading then checks the file
 * itself and limits its size. A process that reads, compares and writes back should hold a
 * StateFileLock throughout, because WriteStateFile takes no lock itself. TakeStateLine is called
 * with one shared position, line after line in the expected order.
 */
#include "trust/StateFile.h"

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <thread>

#include "UpdateManagerLog.h"
#include "common/AtomicFile.h"
#include "common/PathText.h"
#include "common/PrivateFolder.h"
#include "common/QuotedPath.h"
#include "common/SafeFile.h"

namespace fs = boost::filesystem;

namespace Telvora {
namespace UpdateManager {

fs::path StateFolderPath()
{
    OwnFolder state;
    if (!GetStateFolder(state))
        return {};
    return PathFromUtf8(state.Path());
}

fs::path StateFilePath(const std::string& name)
{
    const fs::path folder = StateFolderPath();
    // Without a state folder the path stays empty instead of becoming a relative one, and the
    // absolute-path checks in ReadStateFile and WriteStateFile then refuse it.
    return folder.empty() ? fs::path() : folder / PathFromUtf8(name);
}

OwnFolder StateFolderOf(const fs::path& file)
{
    const fs::path folder = file.parent_path();
    // For a file /a/b/c this gives the folder b inside /a.
    return OwnFolder{Utf8FromPath(folder.parent_path()), {Utf8FromPath(folder.filename())}};
}

StateFileRead ReadStateFile(const fs::path& file, size_t maxSize, std::string& contents, std::string& problem)
{
    contents.clear();
    if (!file.is_absolute()) {
        problem = "no folder for it (no home folder)";
        return StateFileRead::Missing;
    }
    switch (CheckPrivateFolder(StateFolderOf(file), problem)) {
    case FolderState::Ready:
        break;
    case FolderState::Missing:
        problem = "not there yet";
        return StateFileRead::Missing;
    case FolderState::NotOurs:
    case FolderState::Failed:
        problem = "not in a folder of our own (" + problem + ")";
        return StateFileRead::NotOurs;
    }
    boost::system::error_code error;
    // The status is that of a link itself, not of its target, so a link fails the regular-file
    // test below.
    const fs::file_status status = fs::symlink_status(file, error);
    // Tested ahead of `error`, so a file that is not there counts as missing whatever `error`
    // holds.
    if (status.type() == fs::file_not_found) {
        problem = "not there yet";
        return StateFileRead::Missing;
    }
    if (error || status.type() != fs::regular_file) {
        problem = "not a regular file";
        return StateFileRead::NotOurs;
    }
    SafeFile in;
    // The file can vanish or be swapped after the status check, so opening it reports missing and
    // foreign files once more.
    switch (in.Open(Utf8FromPath(file), SafeFile::Access::Read)) {
    case SafeOpenResult::Opened:
        break;
    case SafeOpenResult::Missing:
        problem = "not there yet";
        return StateFileRead::Missing;
    case SafeOpenResult::NotOurs:
        problem = in.Problem();
        return StateFileRead::NotOurs;
    case SafeOpenResult::Failed:
        problem = "cannot read it (" + in.Problem() + ")";
        return StateFileRead::Failed;
    }
    // One byte more than allowed is requested, to tell a full file from one too large: with a
    // limit of 100, 100 bytes pass and a 101st makes the read fail.
    contents.assign(maxSize + 1, '\0');
    size_t filled = 0;
    // A read may return fewer bytes than asked for, so reading goes on until the buffer is full,
    // the file ends or its reported size is reached.
    while (filled < contents.size()) {
        const int64_t read = in.ReadAt(static_cast<int64_t>(filled), &contents[filled],
                                       static_cast<int64_t>(contents.size() - filled));
        if (read < 0) {
            problem = "a read failed";
            return StateFileRead::Failed;
        }
        if (read == 0)
            break;
        filled += static_cast<size_t>(read);
        if (static_cast<int64_t>(filled) >= in.Size())
            break;
    }
    in.Close();
    contents.resize(filled);
    if (contents.size() > maxSize) {
        problem = "larger than " + std::to_string(maxSize) + " bytes";
        return StateFileRead::Failed;
    }
    return StateFileRead::Read;
}

bool ReadStateFileOrWarn(const fs::path& file, size_t maxSize, std::string& contents, const std::string& what,
                         const std::string& consequence)
{
    std::string problem;
    switch (ReadStateFile(file, maxSize, contents, problem)) {
    case StateFileRead::Read:
        return true;
    case StateFileRead::Missing:
        // Missing is normal before the first write, so it is not logged.
        return false;
    case StateFileRead::NotOurs:
    case StateFileRead::Failed:
        break;
    }
    UM_LOG(resources, warning) << what << ": " << problem << ": " << QuotedPath(file) << "; " << consequence;
    return false;
}

StateFileLock::StateFileLock(const fs::path& file) : path(file)
{
    path += ".lock";
    // The constructor does not throw for this or for a timeout; the caller must ask Held() before
    // relying on the lock.
    if (lockFile.Open(Utf8FromPath(path), SafeFile::Access::ReadWriteCreate) != SafeOpenResult::Opened)
        return;
    // 40 tries with a pause of 25 ms each add up to about one second.
    for (int attempt = 0; attempt < 40; ++attempt) {
        lock = std::make_unique<FileLock>(lockFile);
        if (lock->Held())
            return;
        // Dropped before the pause, so that after the last try Held() is false.
        lock.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

bool WriteStateFile(const fs::path& file, const std::string& contents, std::string& problem)
{
    if (!file.is_absolute()) {
        problem = "no folder for it (no home folder)";
        return false;
    }
    if (MakePrivateFolder(StateFolderOf(file), problem) != FolderState::Ready)
        return false;
    return ReplaceFileAtomically(file, contents, problem);
}

bool TakeStateLine(const std::string& contents, size_t& pos, const std::string& name, std::string& value)
{
    const size_t end = contents.find('\n', pos);
    // A last line without its line feed is refused, so a value cut short is not taken for a whole
    // one.
    if (end == std::string::npos)
        return false;
    // The "=" is compared too, so the name "key" does not match a line "keys=1". On a mismatch
    // `pos` and `value` stay as they were, and the caller can try another name.
    if (contents.compare(pos, name.size() + 1, name + "=") != 0)
        return false;
    // For "version=7" and a line feed, read from 0, `end` is 9, the value starts at 8 with length
    // 9 - 0 - 7 - 1 = 1, and `pos` becomes 10.
    value = contents.substr(pos + name.size() + 1, end - pos - name.size() - 1);
    pos = end + 1;
    return true;
}

} // namespace UpdateManager
} // namespace Telvora
