#pragma once
// Downloads one product's installer on a worker thread of its own, resuming a
// partial file, and accepts the file only when its size and MD5 digest match.
// The owner posts requests and polls the state, progress and computed digest.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <boost/filesystem/path.hpp>

#include "common/SafeFile.h"
#include "download/ActiveDownloader.h"
#include "download/BlockingQueue.h"
#include "download/FileChecksum.h"
#include "download/SlowTransferGuard.h"
#include "http/HttpClient.h"

namespace Telvora {
namespace UpdateManager {

class HashingFileWriter;

enum class DownloadState : int32_t
{
    Idle = 0,
    Downloading = 1,
    Stopped = 2,
    Verified = 4,
    Failed = 5,
};

class DownloaderBackgrounder
{
public:
    // One download request.
    struct Data
    {
        std::string url;
        std::string outputFile; // UTF-8 (common/PathText.h)
        std::string expectedChecksum; // MD5 of the complete file, 32 hexadecimal digits
        int64_t expectedSize = 0;     // when above 0, the most the server may send; 0 when unknown
        int64_t downloadedSize = 0;   // bytes already on disk: the resume offset
        // SHA-256 of the complete file named by a signed release, 64 hexadecimal
        // digits; when set, a file with another SHA-256 is refused. Empty otherwise.
        std::string expectedSha256;
        // A body that arrives slower than this is given up (state Failed) with
        // what arrived kept on disk, so that a later download resumes it.
        SlowDownloadLimit slowLimit;
    };

    // Starts the worker thread, labelled with `name` in its log records.
    explicit DownloaderBackgrounder(const std::string& name);
    // Stops and waits for a running download, then ends the worker before any
    // other member goes away.
    ~DownloaderBackgrounder();
    DownloaderBackgrounder(const DownloaderBackgrounder&) = delete;
    DownloaderBackgrounder& operator=(const DownloaderBackgrounder&) = delete;

    // Queues a download job; never blocks on the network.
    void Launch(Data data);
    // Asks a running download to stop after its current block; with `wait`,
    // returns only once no download job is running.
    void Stop(bool wait);

    DownloadState GetDownloadState() const;
    // Fraction (0 to 1) of the file present on disk.
    double GetProgress() const;
    // Digest computed by the last verification; read after seeing Verified.
    std::string GetComputedChecksum() const;
    // SHA-256 computed by the last verification when one was expected; empty otherwise.
    std::string GetComputedSha256() const;

private:
    void FtpDownload(std::shared_ptr<Data> data);
    void HttpDownload(std::shared_ptr<Data> data);
    // Writes and verifies the file while holding it open and locked; returns
    // how the job ended, which the caller publishes once the file is released.
    // `refused` tells that the whole file arrived and failed its verification:
    // it is then removed, while a short one is kept for a later resume.
    DownloadState Transfer(Data& data, const std::string& requestUrl, bool& refused);
    // Transfer's steps, in order. Opens the output file; false, logged, when
    // the path leads to a file that is not ours.
    bool OpenOutput(const boost::filesystem::path& path, SafeFile& file);
    // Empties the file unless it holds exactly the bytes the request resumes from.
    void KeepOnlyTheResumedPart(Data& data, SafeFile& file, const boost::filesystem::path& path);
    // Sends the request and readies the writer for its body; Downloading when
    // the body is to be read, Failed (logged) when the answer cannot be used.
    DownloadState RequestBody(Data& data, const std::string& requestUrl, SafeFile& file, HashingFileWriter& writer,
                              const boost::filesystem::path& path);
    // Reads the body into the writer until it ends (Downloading), crawls
    // (Failed) or a stop is asked for (Stopped), keeping what has arrived.
    DownloadState ReceiveBody(const Data& data, HashingFileWriter& writer, const boost::filesystem::path& path);
    // Closes the writer; a download that has not reached the disk whole has failed.
    DownloadState CloseOutput(HashingFileWriter& writer, DownloadState result, const boost::filesystem::path& path);
    // A verified file that the path no longer names has failed.
    DownloadState CheckStillAtPath(const SafeFile& file, const boost::filesystem::path& path, DownloadState result);
    // `streamed` holds the digests of the `streamedSize` bytes written by the job (empty if unknown).
    DownloadState Verify(const Data& data, const SafeFile& file, const FileDigests& streamed, int64_t streamedSize);
    void DrainStopRequests();
    void SetComputedChecksum(const std::string& checksum, const std::string& sha256);

    std::unique_ptr<ActiveDownloader> downloader;
    BlockingQueue<int32_t> stopRequests;
    std::atomic<double> progress{0.0};
    std::atomic<DownloadState> state{DownloadState::Idle};
    HttpClient client;
    int64_t downloadedSize = 0;
    int64_t totalSize = 0;
    std::string computedChecksum;
    std::string computedSha256;
    std::mutex jobLock;
    // Guards the computed digests, so that an early read by the owner is only stale, never torn.
    mutable std::mutex checksumLock;
    // Set by the destructor so that queued jobs return at once and a running one
    // stops at its next block, whatever its state was when the stop was asked.
    std::atomic<bool> closing{false};
};

} // namespace UpdateManager
} // namespace Telvora
