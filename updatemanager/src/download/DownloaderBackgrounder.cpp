#include "download/DownloaderBackgrounder.h"

#include "UpdateManagerLog.h"
#include "common/PathText.h"
#include "common/FileLock.h"
#include "common/Fraction.h"
#include "common/RemoveFile.h"
#include "common/SafeFile.h"
#include "common/Text.h"
#include "download/FileChecksum.h"
#include "download/HashingFileWriter.h"
#include "download/InstallerDigests.h"
#include "http/Url.h"
#include "http/UrlRedaction.h"

#include <Poco/URI.h>
#include <boost/filesystem/operations.hpp>
#include <cctype>
#include <stdexcept>

namespace fs = boost::filesystem;

namespace Telvora {
namespace UpdateManager {

namespace {

// The most one read of the body takes from the connection.
const int64_t kNetworkReadBlock = 256 * 1024;

// The URL as sent, written out the way the URI class reads it; `Launch` has
// already given a URL without a scheme plain HTTP.
std::string RequestUrl(const DownloaderBackgrounder::Data& data)
{
    return Poco::URI(data.url).toString();
}

// Only a real MD5 digest can vouch for a file; anything else fails the check.
bool IsMd5Text(const std::string& text)
{
    if (text.size() != 32)
        return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

DownloaderBackgrounder::DownloaderBackgrounder(const std::string& name)
{
    // Created once every other member exists, since its thread runs our jobs.
    downloader = std::make_unique<ActiveDownloader>(name);
}

DownloaderBackgrounder::~DownloaderBackgrounder()
{
    closing = true;
    Stop(true);
    // Joins the worker while every member a job uses is still alive.
    downloader.reset();
}

void DownloaderBackgrounder::Launch(Data data)
{
    auto request = std::make_shared<Data>(std::move(data));
    state = DownloadState::Idle;
    if (StartsWithNoCase(request->url, "ftp")) {
        downloader->Post([this, request] { FtpDownload(request); });
        return;
    }
    request->url = WithHttpScheme(request->url);
    downloader->Post([this, request] { HttpDownload(request); });
}

void DownloaderBackgrounder::Stop(bool wait)
{
    if (state == DownloadState::Downloading)
        stopRequests.Push(1);
    if (wait)
        std::lock_guard<std::mutex> guard(jobLock);
}

DownloadState DownloaderBackgrounder::GetDownloadState() const
{
    return state;
}

double DownloaderBackgrounder::GetProgress() const
{
    return progress;
}

std::string DownloaderBackgrounder::GetComputedChecksum() const
{
    std::lock_guard<std::mutex> guard(checksumLock);
    return computedChecksum;
}

std::string DownloaderBackgrounder::GetComputedSha256() const
{
    std::lock_guard<std::mutex> guard(checksumLock);
    return computedSha256;
}

void DownloaderBackgrounder::SetComputedChecksum(const std::string& checksum, const std::string& sha256)
{
    std::lock_guard<std::mutex> guard(checksumLock);
    computedChecksum = checksum;
    computedSha256 = sha256;
}

void DownloaderBackgrounder::DrainStopRequests()
{
    int32_t request = 0;
    while (stopRequests.TryPop(request)) {
    }
}

void DownloaderBackgrounder::FtpDownload(std::shared_ptr<Data> data)
{
    std::lock_guard<std::mutex> guard(jobLock);
    if (closing)
        return;
    // Only HTTP is spoken: say so, rather than leave the owner waiting for ever.
    UM_LOG(download, error) << "Cannot download " << RedactUrl(data->url) << " to " << data->outputFile
                            << ": ftp downloads are not supported";
    state = DownloadState::Failed;
    DrainStopRequests();
}

void DownloaderBackgrounder::HttpDownload(std::shared_ptr<Data> data)
{
    std::lock_guard<std::mutex> guard(jobLock);
    if (closing)
        return;

    UM_LOG(download, info) << "HttpDownload:";
    UM_LOG(download, info) << "  * download url:" << RedactUrl(data->url);
    UM_LOG(download, info) << "  * output file:" << data->outputFile;
    UM_LOG(download, info) << "  * expected checksum:" << data->expectedChecksum;
    UM_LOG(download, info) << "  * expected size:" << data->expectedSize;
    if (!data->expectedSha256.empty())
        UM_LOG(download, info) << "  * expected sha256:" << data->expectedSha256;

    DownloadState outcome = DownloadState::Failed;
    bool refused = false;
    try {
        const std::string requestUrl = RequestUrl(*data);
        UM_LOG(download, info) << "Http request to path:" << RedactUrl(requestUrl);

        // Stops asked for while no job ran belong to no download.
        DrainStopRequests();
        progress = 0.0;
        state = DownloadState::Downloading;
        outcome = Transfer(*data, requestUrl, refused);
    } catch (const std::exception& e) {
        UM_LOG(download, error) << "Error occurred while downloading " << RedactUrl(data->url) << " to "
                                << data->outputFile;
        UM_LOG(download, error) << "Error is " << e.what();
        outcome = DownloadState::Failed;
    }
    // A whole file that failed its check is not kept: nothing it holds will
    // ever be resumed from or run. Removed once closed (a name removed while
    // open may stay until then), and never through a link.
    if (refused) {
        boost::system::error_code ignored;
        const fs::path output = PathFromUtf8(data->outputFile);
        std::string problem;
        if (fs::is_regular_file(fs::symlink_status(output, ignored)) && !RemoveFile(output, problem))
            UM_LOG(download, error) << "Failed to remove the refused file " << data->outputFile << " (" << problem
                                    << ")";
    }
    // Published only once the file is closed and its lock released: an owner
    // that sees the end may run the file or start the next download of it.
    state = outcome;

    // A stop that came too late to act on must not stop the next download.
    DrainStopRequests();
}

DownloadState DownloaderBackgrounder::Transfer(Data& data, const std::string& requestUrl, bool& refused)
{
    const fs::path path = PathFromUtf8(data.outputFile);
    // Everything below goes through this one handle: a link or a second
    // hard link at the path leads to somebody else's file, never written.
    SafeFile file;
    if (!OpenOutput(path, file))
        return DownloadState::Failed;
    // Another downloader of the same file (another updater of this product)
    // would interleave its bytes with ours: only the holder of the lock writes.
    const FileLock lock(file);
    if (!lock.Held()) {
        UM_LOG(download, error) << "Failed to write " << Utf8FromPath(path)
                                << (file.IsOpen() ? ": another download of this file is running"
                                                  : ": it cannot be opened");
        return DownloadState::Failed;
    }
    KeepOnlyTheResumedPart(data, file, path);

    // The writer hashes the bytes as they are appended, so that the file need not be read back.
    HashingFileWriter writer;
    DownloadState result = RequestBody(data, requestUrl, file, writer, path);
    if (result == DownloadState::Downloading)
        result = ReceiveBody(data, writer, path);
    result = CloseOutput(writer, result, path);

    if (result == DownloadState::Downloading) {
        result = Verify(data, file, FileDigests{writer.Digest(), writer.Sha256Digest()}, writer.Position());
        // Only a file that arrived whole is refused; a short one is kept to resume.
        refused = result == DownloadState::Failed && totalSize > 0 && file.Size() == totalSize &&
                  file.IsAt(Utf8FromPath(path));
    }
    return CheckStillAtPath(file, path, result);
}

bool DownloaderBackgrounder::OpenOutput(const fs::path& path, SafeFile& file)
{
    const SafeOpenResult opened = file.Open(Utf8FromPath(path), SafeFile::Access::ReadWriteCreate);
    if (opened == SafeOpenResult::NotOurs) {
        UM_LOG(download, error) << "Refusing to write " << Utf8FromPath(path) << ": " << file.Problem();
        return false;
    }
    return true;
}

void DownloaderBackgrounder::KeepOnlyTheResumedPart(Data& data, SafeFile& file, const fs::path& path)
{
    // Append only to a file that is exactly what the request says is on disk.
    // It is emptied rather than removed, so that the lock stays on the file.
    if (file.Size() != data.downloadedSize) {
        data.downloadedSize = 0;
        if (!file.Truncate(0))
            throw std::runtime_error("cannot empty " + Utf8FromPath(path));
    }
}

DownloadState DownloaderBackgrounder::RequestBody(Data& data, const std::string& requestUrl, SafeFile& file,
                                                  HashingFileWriter& writer, const fs::path& path)
{
    DownloadState result = DownloadState::Downloading;
    client.SetStartOffset(data.downloadedSize);
    client.Request(requestUrl);
    totalSize = client.GetTotalSize();

    if (client.IsResponseOk()) {
        if (client.GetBodyOffset() != data.downloadedSize) {
            // A whole resource sent in answer to a range request: appended, it
            // would follow the part already here. It replaces that part.
            UM_LOG(download, info) << "The server sent the whole file instead of the part from "
                                   << data.downloadedSize << ": " << Utf8FromPath(path) << " starts again";
            data.downloadedSize = 0;
            if (!file.Truncate(0))
                throw std::runtime_error("cannot empty " + Utf8FromPath(path));
        }
        // More than the product information announced is never written.
        if (data.expectedSize > 0 && totalSize > data.expectedSize) {
            UM_LOG(download, error) << "The server announces " << totalSize << " bytes for " << Utf8FromPath(path)
                                    << " while " << data.expectedSize << " are expected";
            result = DownloadState::Failed;
        } else if (!writer.Open(file, data.downloadedSize)) {
            UM_LOG(download, error) << "Failed to write " << Utf8FromPath(path) << ": it cannot be opened";
            result = DownloadState::Failed;
        }
    } else {
        if (!client.GetResponseProblem().empty())
            UM_LOG(download, error) << "Refusing the answer for " << Utf8FromPath(path) << ": "
                                    << client.GetResponseProblem();
        result = DownloadState::Failed;
    }
    downloadedSize = data.downloadedSize;
    return result;
}

DownloadState DownloaderBackgrounder::ReceiveBody(const Data& data, HashingFileWriter& writer, const fs::path& path)
{
    std::ostream out(&writer);
    progress = Fraction(downloadedSize, totalSize);
    // Each read returns with whatever has arrived, up to a large block,
    // received straight into the writer's block: a fast body costs few
    // system calls and no copy, a trickling one is measured by the guard
    // every few bytes, and a stop is seen between reads.
    SlowTransferGuard guard(data.slowLimit, SlowTransferGuard::Clock::now());
    const int64_t bodyStart = downloadedSize;
    while (client.HasMoreData()) {
        downloadedSize += client.ReadAvailable(writer, kNetworkReadBlock);
        progress = Fraction(downloadedSize, totalSize);
        if (!writer.Good())
            break; // nothing more can be written (disk full): reading on is pointless
        if (guard.TooSlow(downloadedSize - bodyStart, SlowTransferGuard::Clock::now())) {
            // Given up, not stopped: the owner sees a failed download,
            // and the bytes kept let a later run resume from them.
            downloadedSize += client.ReadArrived(out);
            progress = Fraction(downloadedSize, totalSize);
            client.AbandonResponse();
            UM_LOG(download, error) << "The download of " << Utf8FromPath(path) << " is too slow (below "
                                    << data.slowLimit.Describe() << "): given up with " << downloadedSize
                                    << " bytes kept to resume from";
            return DownloadState::Failed;
        }
        if (closing || !stopRequests.IsEmpty()) {
            // Bytes already on this machine are kept: the resumed
            // download would otherwise fetch them again.
            downloadedSize += client.ReadArrived(out);
            progress = Fraction(downloadedSize, totalSize);
            int32_t request = 0;
            stopRequests.TryPop(request);
            return DownloadState::Stopped;
        }
    }
    return DownloadState::Downloading;
}

DownloadState DownloaderBackgrounder::CloseOutput(HashingFileWriter& writer, DownloadState result,
                                                  const fs::path& path)
{
    if (!writer.Close() && result == DownloadState::Downloading) {
        UM_LOG(download, error) << "Failed to write " << Utf8FromPath(path) << ": not every byte reached the disk";
        result = DownloadState::Failed;
    }
    UM_LOG(download, info) << "File transfer complete";
    return result;
}

DownloadState DownloaderBackgrounder::CheckStillAtPath(const SafeFile& file, const fs::path& path,
                                                       DownloadState result)
{
    // The confirm file will vouch for whatever the path names: it must still
    // be the file verified here (another program may have removed it and
    // started a download of its own at the same path meanwhile).
    if (result == DownloadState::Verified && !file.IsAt(Utf8FromPath(path))) {
        UM_LOG(download, error) << "The verified file " << Utf8FromPath(path)
                                << " was removed or replaced during the download";
        result = DownloadState::Failed;
    }
    return result;
}

DownloadState DownloaderBackgrounder::Verify(const Data& data, const SafeFile& file, const FileDigests& streamed,
                                             int64_t streamedSize)
{
    DownloadState result = DownloadState::Verified;
    const std::string fileName = data.outputFile;
    // The size the server announced (not compared when unknown) and the
    // digests the product information names.
    const InstallerDigests expected{totalSize, data.expectedChecksum, data.expectedSha256};

    if (totalSize <= 0) {
        UM_LOG(download, error) << "Invalid expected size for " << data.outputFile << " (" << totalSize << ")";
    } else {
        downloadedSize = file.Size();
        if (CompareInstallerDigests(InstallerDigests{downloadedSize, {}, {}}, expected).size) {
            UM_LOG(download, error) << "The size of " << fileName << " is " << downloadedSize << " while "
                                    << totalSize << " is expected";
            result = DownloadState::Failed;
        }
    }

    // A file that no digest vouches for is never accepted: it would be run as an installer.
    SetComputedChecksum("", "");
    if (!IsMd5Text(data.expectedChecksum)) {
        UM_LOG(download, error) << "Invalid expected checksum for " << fileName << " (" << data.expectedChecksum
                                << ")";
        return DownloadState::Failed;
    }

    // The digests taken while writing are the file's only when the file holds exactly what was written.
    FileDigests computed;
    if (!streamed.md5.empty() && !streamed.sha256.empty() && file.Size() == streamedSize)
        computed = streamed;
    else if (data.expectedSha256.empty())
        computed.md5 = FileMd5(file);
    else
        computed = FileMd5AndSha256(file);
    if (data.expectedSha256.empty())
        computed.sha256.clear();
    SetComputedChecksum(computed.md5, computed.sha256);
    // Hexadecimal digits compare without regard to case: "ABC..." is the same digest as "abc...".
    const DigestMismatch mismatch =
        CompareInstallerDigests(InstallerDigests{downloadedSize, computed.md5, computed.sha256}, expected);
    const bool differ = mismatch.md5;
    UM_LOG(download, info) << "Expected checksum is : '" << data.expectedChecksum << "'";
    UM_LOG(download, info) << "Computed checksum is : '" << computed.md5 << "'";
    UM_LOG(download, info) << "Comparison :" << (differ ? 1 : 0);
    if (differ) {
        UM_LOG(download, error) << "The checksum of " << fileName << " is " << computed.md5 << " while "
                                << data.expectedChecksum << " is expected";
        result = DownloadState::Failed;
    }
    // A signed release names its file by SHA-256: an MD5 that matches is not enough.
    if (mismatch.sha256) {
        UM_LOG(download, error) << "The SHA-256 of " << fileName << " is " << computed.sha256 << " while "
                                << data.expectedSha256 << " is expected";
        result = DownloadState::Failed;
    }
    return result;
}

} // namespace UpdateManager
} // namespace Telvora
