#pragma once
// The one object through which an application uses the update library: it
// scans for installed products, asks the resources server for their latest
// releases, keeps one record per product, moves each product through its
// statuses and tells listeners about the changes.
//
// Not thread-safe by design: every operation, and the destruction, must be
// called from one thread; events are raised synchronously on it, from inside
// the operation that caused them. A listener may call any operation from its
// OnEvent except destroying the manager, and may add or remove listeners.
//
// Callers read products as snapshots: copies taken at the moment of the call,
// which stay valid whatever the manager does afterwards. The records, with the
// installers and downloaders that worker threads use, stay inside.
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "ProductDescription.h"
#include "ProductInfo.h"
#include "ProductSnapshot.h"
#include "UpdateEvents.h"
#include "common/EventSource.h"
#include "download/SlowTransferGuard.h"
#include "trust/ReleaseVerifier.h"
#include "scanner/LocalScanner.h"

namespace Telvora {
namespace UpdateManager {

// Whether `url` names the "https:" scheme (in any case).
bool IsHttpsUrl(const std::string& url);

class UpdateManager : public EventSource<ProductListChangedEvent>,
                      public EventSource<ProductChangedEvent>,
                      public EventSource<DownloadProgressEvent>
{
public:
    using Snapshots = std::map<std::string, ProductSnapshot>;
    using InstalledVersions = std::map<std::string, std::string>;
    using Descriptions = std::map<std::string, ProductDescription>;

    // `releaseKeys`: the maker's Ed25519 public keys (base64 of 32 raw bytes).
    // With none, releases are used unsigned as the server announces them; with
    // any, a release must pass the verifier before a byte of it is fetched.
    // Made without keys, the manager logs one warning that it is unsigned.
    // Throws std::invalid_argument for a key that is not such a text.
    UpdateManager(const std::string& scannerDefinitionFile, const std::string& resourcesHost,
                  const std::vector<std::string>& releaseKeys = {});
    ~UpdateManager() override;
    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    using EventSource<ProductListChangedEvent>::AddListener;
    using EventSource<ProductChangedEvent>::AddListener;
    using EventSource<DownloadProgressEvent>::AddListener;
    using EventSource<ProductListChangedEvent>::RemoveListener;
    using EventSource<ProductChangedEvent>::RemoveListener;
    using EventSource<DownloadProgressEvent>::RemoveListener;

    // Products tracked even when the scanner does not find them.
    void SetProducts(const std::set<std::string>& skus);

    void RefreshProduct(const std::string& sku);
    void RefreshAllProducts();
    void SetInstalledVersion(const std::string& sku, const std::string& version);
    Descriptions ProcessProductInfo(const InstalledVersions& versions);
    void ComputeStatus(Descriptions descriptions);

    // A snapshot of the product's record. Throws std::out_of_range for a SKU
    // without a record.
    ProductSnapshot GetProduct(const std::string& sku) const;
    // A snapshot of the record at `index` in SKU order; the index is not checked.
    ProductSnapshot GetProductAt(int index) const;
    // Snapshots of every record, by SKU.
    Snapshots GetProducts() const;

    bool LaunchDownload(const std::string& sku, bool force);
    bool StopDownload(const std::string& sku, bool wait);
    bool LaunchInstall(const std::string& sku, bool silent);
    bool DiscardInstaller(const std::string& sku);
    void LaunchPendingDownloads();
    bool IsDownloading(const std::string& sku);

    // The periodic step: turns what the download workers and the install
    // thread have done into statuses, logging and announcing every change.
    void Update();
    // Takes at most one finished installation from the install thread.
    void ProcessInstallResults();

    // How the last release read for `sku` was checked: "verified", the failed
    // check ("expired", "no trusted key", ...), or "" when nothing was checked
    // (no keys configured, or no release read).
    std::string GetReleaseCheck(const std::string& sku) const;

    void SetServerQueriesEnabled(bool enabled) { queryServer = enabled; }
    // With `required`, a resources host or an installer URL that is not
    // "https:" is refused with an error record, and nothing is asked of it.
    void SetHttpsRequired(bool required) { httpsRequired = required; }
    // Installer downloads slower than this are given up (DownloadFailed), with
    // what arrived kept for a later run to resume. Applies to downloads
    // launched from now on; by default below 512 bytes per second for 60 s.
    void SetSlowDownloadLimit(const SlowDownloadLimit& limit) { slowDownloadLimit = limit; }
    void DumpProducts();

    // The file a download URL of product `sku` is saved to, in the product's
    // staging folder (a folder of the updater's own, never one of the user's);
    // empty when the URL's last segment is not a plain file name, the bare
    // name when the user has no staging folder (then nothing is downloaded).
    static boost::filesystem::path InstallerPathFor(const std::string& sku, const std::string& url);

private:
    using Products = std::map<std::string, ProductInfo>;

    ProductSnapshot Snapshot(const std::string& sku, const ProductInfo& product) const;
    void UpdateProduct(const std::string& sku, ProductInfo& product);
    void OnDownloadState(const std::string& sku, ProductInfo& product, int state);
    // The verifier's verdict on the release described, at this moment; Passed
    // when no keys are configured. Its message never holds key material.
    ReleaseVerdict CheckRelease(const ProductDescription& description) const;
    // The SHA-256 the installer is held to: a verified release's, when keys are
    // configured; empty (no such check) without keys.
    std::string SignedSha256(const ProductDescription& description) const;
    // Creates the product's staging folder; false, with an error record and
    // the status DownloadFailed, when there is none, it cannot be made, or it
    // is not the updater's own.
    bool DownloadFolderReady(const std::string& sku, ProductInfo& product);
    // Before an installer is handed to the install thread: its staging folder
    // is the updater's own and holds nothing but it and its confirm file.
    // False, with an error record, otherwise.
    bool InstallFolderReady(const std::string& sku, const ProductInfo& product);
    // Records the product's release in the store of installed versions after a
    // successful install, when keys are configured; once per SKU and version.
    void RecordInstalledVersion(const std::string& sku, const ProductInfo& product);

    LocalScanner scanner;
    std::string resourcesHost;
    // The highest version of each product installed here, for the rollback check.
    std::shared_ptr<Telvora::UpdateManager::InstalledVersions> installedVersions;
    ReleaseVerifier verifier;
    // SKU to the check of its last release read (see GetReleaseCheck).
    std::map<std::string, std::string> releaseChecks;
    // SKU to the version this manager last recorded as installed.
    std::map<std::string, std::string> recordedInstalls;
    Products products;
    // SKUs whose installer the install thread holds, once per submission: from
    // Update's submission until ProcessInstallResults takes the installer back.
    // Their records stay in the table meanwhile, whatever their status says.
    std::multiset<std::string> submittedInstalls;
    // SKU to when its verified installer or confirm file was first found held
    // by another program: its confirm file is tried again on each step until
    // the sharing limit has passed since then.
    std::map<std::string, std::chrono::steady_clock::time_point> heldConfirms;
    std::set<std::string> requestedSkus;
    bool queryServer = true;
    bool httpsRequired = false;
    SlowDownloadLimit slowDownloadLimit;
};

} // namespace UpdateManager
} // namespace Telvora
