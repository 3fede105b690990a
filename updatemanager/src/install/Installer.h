#pragma once
// The update manager's record of one product's installer: where it comes from,
// where its file lives, how much of it is on disk, and the product's status.
// Used on the manager's thread only; the install thread gets a copy of what
// it needs (Job).
#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <string>

#include "ProductStatus.h"
#include "install/InstallJob.h"

namespace Telvora {
namespace UpdateManager {

class Installer
{
public:
    // Status Error, nothing downloaded.
    Installer();
    // Takes url, path and status, then computes the status from the two versions
    // and the files on disk (UpdateStatus).
    Installer(const std::string& url, const boost::filesystem::path& installerPath, ProductStatus status,
              const std::string& installedVersion, const std::string& latestVersion);

    std::string GetUrl() const { return url; }
    boost::filesystem::path GetInstallerPath() const { return installerPath; }
    void SetUrlAndPath(const std::string& newUrl, const boost::filesystem::path& newPath);
    int64_t GetDownloadedSize() const { return downloadedSize; }
    ProductStatus GetStatus() const { return status; }
    void SetStatus(ProductStatus newStatus) { status = newStatus; }
    // What the resources server announced for the installer: its MD5 (empty when
    // unknown) and size (0 when unknown), and the SHA-256 of a signed release
    // (empty otherwise). Run refuses a file that differs.
    void SetExpected(const std::string& checksum, uint64_t size, const std::string& sha256 = "");
    std::string GetExpectedChecksum() const { return expectedChecksum; }
    uint64_t GetExpectedSize() const { return expectedSize; }
    std::string GetExpectedSha256() const { return expectedSha256; }
    bool IsSilent() const { return silent; }
    void SetSilent(bool value) { silent = value; }
    // The publisher whose Authenticode signature the installer must carry
    // before it runs; empty (the default): none is required.
    std::string GetPublisher() const { return publisher; }
    void SetPublisher(const std::string& value) { publisher = value; }

    // The installer path with ".confirm" appended.
    boost::filesystem::path GetConfirmFilePath() const;

    // Recomputes status and downloadedSize from the versions and, when the
    // latest version is newer, from the installer file and its confirm file.
    // A running download (DownloadInProgress) keeps its status.
    void UpdateStatus(const std::string& installedVersion, const std::string& latestVersion);

    // Writes the confirm file ("size", then "checksum"; the MD5 of the file is
    // computed when `checksum` is empty; then "sha256" when `sha256` is given,
    // as for a signed release). Returns false, with an error record,
    // when the file cannot be hashed or the confirm file cannot be written; no
    // half-written confirm file is left behind.
    //
    // Another program (a virus scanner) may hold either file for a moment
    // without sharing it. Without `held`, each is waited for as the default
    // sharing policy allows. With `held` (the message thread, which must not
    // freeze), each is waited for only briefly; a failure for that reason
    // then leaves no error record and fills `held` instead, for the caller to
    // try again later and to name the file once it gives up.
    struct HeldFile
    {
        boost::filesystem::path file; // empty: no file was held
        std::string error;            // the system's text for the holder's refusal
    };
    [[nodiscard]] bool WriteConfirmFile(const std::string& checksum, const std::string& sha256 = "",
                                        HeldFile* held = nullptr);

    // What the install thread needs to run this installer: copies of its path,
    // the expected size and digests, whether it runs silently and the
    // publisher it must be signed by.
    InstallJob Job() const;

    // Runs the installer here and now, as the install thread runs its job,
    // and takes the outcome as the status (see RunInstallJob).
    void Run();

private:
    std::string url;
    boost::filesystem::path installerPath;
    std::string expectedChecksum;
    uint64_t expectedSize = 0;
    std::string expectedSha256;
    int64_t downloadedSize = 0;
    ProductStatus status = ProductStatus::Error;
    bool silent = false;
    std::string publisher;
};

} // namespace UpdateManager
} // namespace Telvora
