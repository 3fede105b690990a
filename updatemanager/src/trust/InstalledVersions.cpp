#include "trust/InstalledVersions.h"

#include <boost/filesystem/operations.hpp>

#include "UpdateManagerLog.h"
#include "VersionNumber.h"
#include "common/AtomicFile.h"
#include "common/KnownFolders.h"
#include "common/PathText.h"
#include "common/PrivateFolder.h"
#include "common/SafeFile.h"
#include "trust/StateFile.h"

namespace fs = boost::filesystem;

namespace Telvora {
namespace UpdateManager {
namespace {

// First line of the file; then one "SKU VERSION" line per product, sorted.
const char* const kInstalledVersionsHeader = "telvora-installed-versions-v1";

// The normal state before the first install: not a warning.
const std::string kNoStore = "no store yet at";

// A SKU or version is stored as one word: no blank, no control character.
bool IsWord(const std::string& text)
{
    if (text.empty() || text.size() > 256)
        return false;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

// Keeps the higher of two versions of one SKU.
void KeepHighest(std::map<std::string, std::string>& versions, const std::string& sku, const std::string& version)
{
    auto found = versions.find(sku);
    if (found == versions.end())
        versions.emplace(sku, version);
    else if (VersionNumber(found->second) < VersionNumber(version))
        found->second = version;
}

} // namespace

fs::path InstalledVersions::DefaultFile() { return StateFilePath("installed-versions.txt"); }

InstalledVersions::InstalledVersions(fs::path file) : file(std::move(file)) {}

void InstalledVersions::ReportOnce(const std::string& problem) const
{
    if (reported.exchange(true))
        return;
    if (problem == kNoStore)
        UM_LOG(install, info) << "Installed versions: " << problem << " " << QuotedPath(file);
    else
        UM_LOG(install, warning) << "Installed versions: " << problem << " " << QuotedPath(file)
                                 << "; nothing counts as installed";
}

std::map<std::string, std::string> InstalledVersions::Load(bool* foreign, std::string* unreadable) const
{
    if (!FindStore())
        return {};
    std::string contents;
    if (!ReadStore(contents, foreign, unreadable))
        return {};
    return ParseStore(contents);
}

bool InstalledVersions::FindStore() const
{
    if (!file.is_absolute()) {
        ReportOnce("no folder for the store (no home folder):");
        return false;
    }
    std::string problem;
    switch (CheckPrivateFolder(StateFolderOf(file), problem)) {
    case FolderState::Ready:
        break;
    case FolderState::Missing:
        ReportOnce(kNoStore);
        return false;
    case FolderState::NotOurs:
    case FolderState::Failed:
        ReportOnce("not in a folder of our own (" + problem + "):");
        return false;
    }
    boost::system::error_code error;
    const fs::file_status status = fs::symlink_status(file, error);
    if (status.type() == fs::file_not_found) {
        ReportOnce(kNoStore);
        return false;
    }
    // A link or a device is not our file: it is never read.
    if (error || status.type() != fs::regular_file) {
        ReportOnce("not a regular file:");
        return false;
    }
    return true;
}

bool InstalledVersions::ReadStore(std::string& contents, bool* foreign, std::string* unreadable) const
{
    // Read through a handle that lets the writer replace the store meanwhile
    // (on Windows a reader must share deletion for that) and that does not
    // follow a link put in its place since the check above. Windows refuses
    // to replace a file that is open at all, so it is held only for the read.
    contents.assign(kMaxFileSize + 1, '\0');
    SafeFile in;
    switch (in.Open(Utf8FromPath(file), SafeFile::Access::Read)) {
    case SafeOpenResult::Opened:
        break;
    case SafeOpenResult::Missing:
        ReportOnce(kNoStore);
        return false;
    case SafeOpenResult::NotOurs:
        ReportOnce(in.Problem() + ":");
        if (foreign != nullptr)
            *foreign = true;
        return false;
    case SafeOpenResult::Failed:
        ReportOnce("cannot read");
        if (unreadable != nullptr)
            *unreadable = in.Problem();
        return false;
    }
    size_t filled = 0;
    while (filled < contents.size()) {
        const int64_t read = in.ReadAt(static_cast<int64_t>(filled), &contents[filled],
                                       static_cast<int64_t>(contents.size() - filled));
        if (read <= 0) {
            if (read < 0) {
                ReportOnce("cannot read");
                if (unreadable != nullptr)
                    *unreadable = "a read failed";
                return false;
            }
            break;
        }
        filled += static_cast<size_t>(read);
        // A short read has reached the end: no second call to find that out.
        if (static_cast<int64_t>(filled) >= in.Size())
            break;
    }
    in.Close();
    contents.resize(filled);
    if (contents.size() > kMaxFileSize) {
        ReportOnce("oversized store");
        return false;
    }
    return true;
}

std::map<std::string, std::string> InstalledVersions::ParseStore(const std::string& contents) const
{
    std::map<std::string, std::string> versions;
    size_t start = 0;
    bool first = true;
    bool damaged = false;
    while (start < contents.size()) {
        size_t end = contents.find('\n', start);
        if (end == std::string::npos)
            end = contents.size();
        const std::string line = contents.substr(start, end - start);
        start = end + 1;
        if (first) {
            first = false;
            if (line != kInstalledVersionsHeader) {
                ReportOnce("unknown format in");
                return {};
            }
            continue;
        }
        const size_t blank = line.find(' ');
        const std::string sku = line.substr(0, blank);
        const std::string version = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (!IsWord(sku) || !IsWord(version)) {
            damaged = true;
            continue;
        }
        KeepHighest(versions, sku, version);
    }
    if (first) {
        ReportOnce("empty store");
        return {};
    }
    if (damaged)
        ReportOnce("damaged lines skipped in");
    return versions;
}

std::string InstalledVersions::Read(const std::string& sku) const
{
    const std::map<std::string, std::string> versions = Load();
    const auto found = versions.find(sku);
    return found == versions.end() ? std::string() : found->second;
}

bool InstalledVersions::Record(const std::string& sku, const std::string& version)
{
    if (!IsWord(sku) || !IsWord(version) || VersionNumber(version) == 0) {
        UM_LOG(install, error) << "Installed versions: cannot record version \"" << version << "\" of \"" << sku
                               << "\"";
        return false;
    }
    try {
        std::string problem;
        if (!file.is_absolute() || MakePrivateFolder(StateFolderOf(file), problem) != FolderState::Ready) {
            UM_LOG(install, error) << "Installed versions: cannot record " << sku << " " << version << " in "
                                   << QuotedPath(file) << " ("
                                   << (problem.empty() ? "no folder for the store (no home folder)" : problem)
                                   << ")";
            return false;
        }

        // Two processes (the updater and the command line) may finish installs at once.
        const StateFileLock lock(file);
        if (!lock.Held()) {
            UM_LOG(install, error) << "Installed versions: cannot lock " << QuotedPath(lock.Path())
                                   << (lock.Problem().empty() ? "" : " (" + lock.Problem() + ")");
            return false;
        }

        bool foreign = false;
        std::string unreadable;
        std::map<std::string, std::string> versions = Load(&foreign, &unreadable);
        // Somebody else's store is neither obeyed nor silently replaced.
        if (foreign) {
            UM_LOG(install, error) << "Installed versions: cannot record " << sku << " " << version << " in "
                                   << QuotedPath(file) << " (it is not ours)";
            return false;
        }
        // Written without what it holds, the other products' versions would be lost.
        if (!unreadable.empty()) {
            UM_LOG(install, error) << "Installed versions: cannot record " << sku << " " << version << " in "
                                   << QuotedPath(file) << " (it cannot be read: " << unreadable << ")";
            return false;
        }
        const auto previous = versions.find(sku);
        if (previous != versions.end() && VersionNumber(version) <= VersionNumber(previous->second))
            return true; // an equal or higher version is already recorded
        versions[sku] = version;

        std::string contents = std::string(kInstalledVersionsHeader) + "\n";
        for (const auto& [name, text] : versions)
            contents += name + " " + text + "\n";
        std::string why;
        if (!ReplaceFileAtomically(file, contents, why)) {
            UM_LOG(install, error) << "Installed versions: cannot record " << sku << " " << version << " (" << why
                                   << ")";
            return false;
        }
        UM_LOG(install, info) << "Installed versions: " << sku << " " << version << " recorded";
        return true;
    } catch (const std::exception& e) {
        UM_LOG(install, error) << "Installed versions: cannot record " << sku << " " << version << " (" << e.what()
                               << ")";
        return false;
    }
}

} // namespace UpdateManager
} // namespace Telvora
