#include "install/Installer.h"

#include <algorithm>
#include <chrono>
#include <boost/filesystem/operations.hpp>
#include <exception>
#include <stdexcept>
#include <vector>

#include "UpdateManagerLog.h"
#include "VersionNumber.h"
#include "common/Authenticode.h"
#include "common/PathText.h"
#include "common/RemoveFile.h"
#include "common/FileLock.h"
#include "common/RunProgram.h"
#include "common/SafeFile.h"
#include "common/SharingRetry.h"
#include "download/FileChecksum.h"
#include "download/InstallerDigests.h"
#include "install/ConfirmFile.h"

namespace Telvora {
namespace UpdateManager {

namespace fs = boost::filesystem;

namespace {

// Whether `path` exists. A missing file is not an error (the error code that
// the library sets for it is ignored); only a test that could not be made is.
bool TestExists(const fs::path& path, boost::system::error_code& error)
{
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::status_error)
        return false;
    error.clear();
    return status.type() != fs::file_not_found;
}

// The message thread waits this long at most for a file that another program
// holds, and looks again on a later turn: the window must not freeze.
const std::chrono::milliseconds kMessageThreadWait(200);

// Existence test that logs and counts as missing when the test itself fails.
bool FileExists(const fs::path& path)
{
    boost::system::error_code error;
    const bool exists = TestExists(path, error);
    if (error)
        UM_LOG(install, warning) << "Failed to check file existance. " << "(" << error.message() << ")";
    return exists;
}

// The confirmed size, 0 when the confirm file cannot be read, is not JSON (or
// too large or too deeply nested to be one of ours), or holds no number under
// "size" (a string or a number are both accepted; an object or array is not).
// Runs on the message thread: a confirm file that another program holds
// raises FileHeld after a short wait.
int64_t ReadConfirmedSize(const fs::path& confirmPath)
{
    try {
        return ReadConfirmFile(confirmPath, kMessageThreadWait).size;
    } catch (const FileHeld&) {
        throw;
    } catch (const std::exception& error) {
        UM_LOG(install, info) << "Error reading confirm file " << Utf8FromPath(confirmPath) << "(" << error.what() << ")";
        return 0;
    }
}

// Whether the installer file, whose MD5 is `actual`, is still the one its
// download verified: it must equal the "checksum" of its confirm file. Another
// process may have replaced or changed the file since; `reason` says why it
// does not match.
bool MatchesConfirmedChecksum(const std::string& actual, const fs::path& confirmPath, std::string& reason)
{
    std::string confirmed;
    try {
        confirmed = ReadConfirmFile(confirmPath, kDefaultSharingWait).checksum;
    } catch (const std::exception& error) {
        reason = "its confirm file cannot be read (" + std::string(error.what()) + ")";
        return false;
    }
    if (confirmed.empty()) {
        reason = "its confirm file holds no checksum";
        return false;
    }
    if (CompareInstallerDigests(InstallerDigests{0, actual, {}}, InstallerDigests{0, confirmed, {}}).md5) {
        reason = "its checksum " + actual + " differs from the verified checksum " + confirmed;
        return false;
    }
    return true;
}

// Whether the file, of `size` bytes with the digests computed, is the release
// announced (size and MD5) and, for a signed release, the file its signature
// names (SHA-256), where those are known.
bool MatchesRelease(const InstallerDigests& actual, const InstallJob& job, std::string& reason)
{
    const InstallerDigests expected{static_cast<int64_t>(job.expectedSize), job.expectedChecksum, job.expectedSha256};
    switch (CompareInstallerDigests(actual, expected).First()) {
    case DigestMismatch::Value::None:
        return true;
    case DigestMismatch::Value::Size:
        reason = "its size " + std::to_string(actual.size) + " differs from the announced size " +
                 std::to_string(job.expectedSize);
        break;
    case DigestMismatch::Value::Md5:
        reason = "its checksum " + actual.md5 + " differs from the announced checksum " + job.expectedChecksum;
        break;
    case DigestMismatch::Value::Sha256:
        reason = "its SHA-256 " + actual.sha256 + " differs from the signed SHA-256 " + job.expectedSha256;
        break;
    }
    return false;
}

} // namespace

Installer::Installer() = default;

Installer::Installer(const std::string& url, const fs::path& installerPath, ProductStatus status,
                     const std::string& installedVersion, const std::string& latestVersion)
    : url(url)
    , installerPath(installerPath)
    , status(status)
{
    UpdateStatus(installedVersion, latestVersion);
}


void Installer::SetUrlAndPath(const std::string& newUrl, const fs::path& newPath)
{
    url = newUrl;
    installerPath = newPath;
}

void Installer::SetExpected(const std::string& checksum, uint64_t size, const std::string& sha256)
{
    expectedChecksum = checksum;
    expectedSize = size;
    expectedSha256 = sha256;
}

fs::path Installer::GetConfirmFilePath() const
{
    return ConfirmFilePathOf(installerPath);
}

InstallJob Installer::Job() const
{
    InstallJob job;
    job.installerPath = installerPath;
    job.expectedChecksum = expectedChecksum;
    job.expectedSize = expectedSize;
    job.expectedSha256 = expectedSha256;
    job.silent = silent;
    job.publisher = publisher;
    return job;
}

void Installer::UpdateStatus(const std::string& installedVersion, const std::string& latestVersion)
{
    downloadedSize = 0;
    if (status == ProductStatus::DownloadInProgress)
        return; // the downloader owns the files meanwhile

    const uint64_t installed = VersionNumber(installedVersion);
    const uint64_t latest = VersionNumber(latestVersion);
    if (latest == 0) {
        status = ProductStatus::Unknown;
        return;
    }
    if (installed >= latest) {
        status = ProductStatus::UpToDate;
        return;
    }

    const fs::path confirmPath = GetConfirmFilePath();
    const bool fileExists = FileExists(installerPath);
    const bool confirmExists = FileExists(confirmPath);
    bool complete = false;
    bool partial = false;
    boost::system::error_code error;
    if (fileExists && confirmExists) {
        const uintmax_t fileSize = fs::file_size(installerPath, error);
        int64_t confirmedSize = 0;
        try {
            confirmedSize = ReadConfirmedSize(confirmPath);
        } catch (const FileHeld& held) {
            // Neither confirmed nor disproved: the status stays as it is until
            // a later call can read the file.
            UM_LOG(install, debug) << "The confirm file " << QuotedPath(confirmPath)
                                   << " is held by another program (" << SystemErrorText(held.error)
                                   << "); its status is decided later";
            return;
        }
        if (!error && fileSize != 0 && confirmedSize >= 0 && fileSize == static_cast<uintmax_t>(confirmedSize)) {
            complete = true;
        } else {
            // A confirm file that does not describe this file is worthless; the
            // file is treated as a partial download and resumed.
            std::string problem;
            if (!RemoveFile(confirmPath, problem))
                UM_LOG(install, info) << "Failed to remove the file " << Utf8FromPath(confirmPath) << "(" << problem
                                      << ")";
        }
    }
    if (fileExists && !complete) {
        error.clear();
        const uintmax_t fileSize = fs::file_size(installerPath, error);
        downloadedSize = error ? 0 : static_cast<int64_t>(fileSize);
        partial = true;
    }

    if (installedVersion != NotInstalledVersion && installed == 0) {
        status = ProductStatus::Unknown;
    } else if (complete) {
        status = ProductStatus::InstallerAvailable;
    } else if (partial) {
        status = ProductStatus::DownloadPaused;
    } else {
        status = ProductStatus::UpdateNeeded;
    }
}

bool Installer::WriteConfirmFile(const std::string& checksum, const std::string& sha256, HeldFile* held)
{
    const fs::path confirmPath = GetConfirmFilePath();
    bool written = false;
    if (held != nullptr)
        *held = HeldFile{};
    try {
        // Both files are read and written through handles opened without
        // following a link: a link at either path leads to somebody else's file.
        SafeFile installer;
        if (held != nullptr)
            installer.SetSharingWait(kMessageThreadWait);
        int64_t size = 0;
        switch (installer.Open(Utf8FromPath(installerPath), SafeFile::Access::Read)) {
        case SafeOpenResult::Opened:
            size = std::max<int64_t>(installer.Size(), 0);
            break;
        case SafeOpenResult::Missing:
            break;
        case SafeOpenResult::NotOurs:
            throw std::runtime_error("the installer " + QuotedPath(installerPath) + " is not ours: " +
                                     installer.Problem());
        case SafeOpenResult::Failed:
            if (installer.Held())
                throw FileHeld(installerPath, installer.Error(),
                               "cannot open " + Utf8FromPath(installerPath) + ": " + installer.Problem());
            throw std::runtime_error("cannot open " + Utf8FromPath(installerPath) + ": " + installer.Problem());
        }
        if (checksum.empty() && !installer.IsOpen())
            throw std::runtime_error("cannot open " + Utf8FromPath(installerPath));
        const std::string digest = checksum.empty() ? FileMd5(installer) : checksum;

        ConfirmFileContent content;
        content.size = size;
        content.checksum = digest;
        content.sha256 = sha256;
        UpdateManager::WriteConfirmFile(confirmPath, content, held != nullptr ? kMessageThreadWait : kDefaultSharingWait,
                                        written);
        return true;
    } catch (const FileHeld& error) {
        // Nothing was written yet: there is nothing to clean up.
        if (held != nullptr) {
            held->file = error.file;
            held->error = SystemErrorText(error.error);
        } else {
            UM_LOG(install, error) << "Failed to write the confirm file " << QuotedPath(confirmPath) << " ("
                                   << error.what() << ")";
        }
        return false;
    } catch (const std::exception& error) {
        UM_LOG(install, error) << "Failed to write the confirm file " << QuotedPath(confirmPath) << " ("
                               << error.what() << ")";
        // A truncated confirm file of ours must not survive: it would be read as
        // "no match" at best. One that is not ours was never touched.
        boost::system::error_code ignored;
        std::string problem;
        if (written && fs::is_regular_file(fs::symlink_status(confirmPath, ignored)) &&
            !RemoveFile(confirmPath, problem))
            UM_LOG(install, error) << "Failed to remove the file " << QuotedPath(confirmPath) << " (" << problem
                                   << ")";
        return false;
    }
}

void Installer::Run()
{
    status = RunInstallJob(Job());
}

ProductStatus RunInstallJob(const InstallJob& job)
{
    const fs::path& installerPath = job.installerPath;
    try {
        UM_LOG(install, info) << "Install " << Utf8FromPath(installerPath);

        // Everything is checked through this handle, and the path must still
        // name the same file right before it is started.
        SafeFile file;
        switch (file.Open(Utf8FromPath(installerPath), SafeFile::Access::ReadToRun)) {
        case SafeOpenResult::Opened:
            break;
        case SafeOpenResult::Missing:
            UM_LOG(install, error) << QuotedPath(installerPath) << " does not exist";
            return ProductStatus::UpdateNeeded;
        case SafeOpenResult::NotOurs:
            UM_LOG(install, error) << "Refusing to run " << QuotedPath(installerPath) << ": " << file.Problem();
            return ProductStatus::Error;
        case SafeOpenResult::Failed:
            // Neither "missing" nor "present": the installer cannot be run now.
            UM_LOG(install, error) << "Failed to check file existance. " << "(" << file.Problem() << ") "
                                   << QuotedPath(installerPath);
            return ProductStatus::Error;
        }

        // A download of the same file (another updater of this product) holds
        // this lock while it writes: nothing may change the file from the
        // check until the installer has ended.
        const FileLock lock(file);
        if (!lock.Held()) {
            UM_LOG(install, error) << "Refusing to run " << QuotedPath(installerPath)
                                   << ": a download of this file is running";
            return ProductStatus::Error;
        }

        // Only the verified installer of the announced release may run: hashed
        // again right before it starts.
        std::string actual;
        std::string actualSha256;
        try {
            if (job.expectedSha256.empty()) {
                actual = FileMd5(file);
            } else {
                const FileDigests digests = FileMd5AndSha256(file);
                actual = digests.md5;
                actualSha256 = digests.sha256;
            }
        } catch (const std::exception& error) {
            UM_LOG(install, error) << "Refusing to run " << QuotedPath(installerPath) << ": it cannot be read ("
                                   << error.what() << ")";
            return ProductStatus::Error;
        }
        std::string reason;
        if (!MatchesConfirmedChecksum(actual, ConfirmFilePathOf(installerPath), reason) ||
            !MatchesRelease(InstallerDigests{file.Size(), actual, actualSha256}, job, reason)) {
            UM_LOG(install, error) << "Refusing to run " << QuotedPath(installerPath) << ": " << reason;
            return ProductStatus::Error;
        }

        // The digests say it is the file announced; a pinned publisher must
        // also have signed it (WinVerifyTrust on Windows, refused elsewhere).
        if (!job.publisher.empty()) {
            const PublisherCheck signature = CheckPublisher(Utf8FromPath(installerPath), job.publisher);
            if (!signature.passed) {
                UM_LOG(install, error) << "Refusing to run " << QuotedPath(installerPath) << ": "
                                       << signature.reason;
                return ProductStatus::Error;
            }
        }

        // A downloaded file carries no execute permission on POSIX; the owner
        // needs it to start the verified installer. (No effect on Windows.)
        if (!file.MakeExecutable())
            UM_LOG(install, warning) << "Failed to make " << QuotedPath(installerPath) << " executable";

        if (!file.IsAt(Utf8FromPath(installerPath))) {
            UM_LOG(install, error) << "Refusing to run " << QuotedPath(installerPath)
                                   << ": it was replaced while it was checked";
            return ProductStatus::Error;
        }
        return RunInstaller(file, Utf8FromPath(installerPath), job.silent) ? ProductStatus::InstallComplete
                                                                           : ProductStatus::Error;
    } catch (const std::exception& error) {
        UM_LOG(install, error) << "Install of " << QuotedPath(installerPath) << " failed (" << error.what() << ")";
        return ProductStatus::Error;
    }
}

bool RunInstaller(const SafeFile& file, const std::string& path, bool silent)
{
    std::vector<std::string> arguments;
    if (silent)
        arguments.emplace_back("/SILENT");
    // Started in its own folder, which holds only it and its confirm file, as
    // the file that was checked through `file`, not whatever the path names now.
    const int exitCode = RunOpenedProgram(file, path, arguments, Utf8FromPath(PathFromUtf8(path).parent_path()));
    if (exitCode != 0)
        UM_LOG(install, error) << "Installer " << QuotedPath(path) << " failed (exit code " << exitCode << ")";
    return exitCode == 0;
}

} // namespace UpdateManager
} // namespace Telvora
