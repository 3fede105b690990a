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
// Several managers may live in one process, each on a thread of its own: they
// share one install thread, which runs one installer at a time, and each takes
// back only the results of its own installs. Destroying a manager waits for an
// installer of its own that is running and drops those still queued.
//
// Callers read products as snapshots: copies taken at the moment of the call,
// which stay valid whatever the manager does afterwards.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "ProductSnapshot.h"
#include "ReleaseCheck.h"
#include "SlowDownloadLimit.h"
#include "UpdateEvents.h"
#include "common/EventSource.h"

namespace Telvora {
namespace UpdateManager {

class UpdateManager
{
public:
    using Snapshots = std::map<std::string, ProductSnapshot>;

    // `releaseKeys`: the maker's Ed25519 public keys (base64 of 32 raw bytes).
    // With none, releases are used unsigned as the server announces them; with
    // any, a release must pass the verifier before a byte of it is fetched.
    // Made without keys, the manager logs one warning that it is unsigned.
    // Throws std::invalid_argument for a key that is not such a text.
    UpdateManager(const std::string& scannerDefinitionFile, const std::string& resourcesHost,
                  const std::vector<std::string>& releaseKeys = {});
    // The same, with the maker's root keys (base64 of 32 raw bytes each) and
    // how many of them must sign a keys document. With root keys, each refresh
    // asks the server for the keys document (/api/keys/latest, conditionally),
    // keeps the highest valid one in the user's state folder, and trusts the
    // release keys it lists besides `releaseKeys`; releases are then always
    // checked, also with no release key given. Throws std::invalid_argument
    // for a key that is not such a text, or a threshold of 0 or above the
    // number of root keys. No root keys: as the constructor above.
    UpdateManager(const std::string& scannerDefinitionFile, const std::string& resourcesHost,
                  const std::vector<std::string>& releaseKeys, const std::vector<std::string>& rootKeys,
                  unsigned rootThreshold = 1);
    ~UpdateManager();
    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    // Listeners are not owned; they are called on the manager's thread.
    void AddListener(IEventListener<ProductListChangedEvent>* listener);
    void AddListener(IEventListener<ProductChangedEvent>* listener);
    void AddListener(IEventListener<DownloadProgressEvent>* listener);
    void RemoveListener(IEventListener<ProductListChangedEvent>* listener);
    void RemoveListener(IEventListener<ProductChangedEvent>* listener);
    void RemoveListener(IEventListener<DownloadProgressEvent>* listener);

    // Products tracked even when the scanner does not find them.
    void SetProducts(const std::set<std::string>& skus);

    // Asks the scanner and the resources server about one product, or about
    // every product the scanner knows and every one set; records, statuses and
    // events follow from the answers.
    void RefreshProduct(const std::string& sku);
    void RefreshAllProducts();
    // Takes `version` as the product's installed version, then refreshes it.
    void SetInstalledVersion(const std::string& sku, const std::string& version);

    // A snapshot of the product's record. Throws std::out_of_range for a SKU
    // without a record.
    ProductSnapshot GetProduct(const std::string& sku) const;
    // A snapshot of the record at `index` in SKU order (0 is the smallest).
    // Throws std::out_of_range for an index outside the records.
    ProductSnapshot GetProductAt(int index) const;
    // Snapshots of every record, by SKU.
    Snapshots GetProducts() const;

    bool LaunchDownload(const std::string& sku, bool force);
    bool StopDownload(const std::string& sku, bool wait);
    bool LaunchInstall(const std::string& sku, bool silent);
    bool DiscardInstaller(const std::string& sku);
    void LaunchPendingDownloads();
    bool IsDownloading(const std::string& sku);

    // The periodic step (every 50 ms or so): turns what the download workers
    // have done into statuses, hands requested installs to the install thread,
    // logging and announcing every change.
    void Update();
    // Takes at most one finished installation of this manager's.
    void ProcessInstallResults();

    // How the last release read for `sku` was checked: Passed, the failed
    // check, or NotChecked (no keys configured, or no release read).
    ReleaseCheck GetReleaseCheck(const std::string& sku) const;

    void SetServerQueriesEnabled(bool enabled);
    // With `required`, a resources host or an installer URL that is not
    // "https:" is refused with an error record, and nothing is asked of it.
    void SetHttpsRequired(bool required);
    // The publisher whose Authenticode signature every installer must carry:
    // the SHA-1 thumbprint of its certificate (40 hexadecimal digits) or its
    // subject name. When set, an installer runs only after WinVerifyTrust
    // passed it and its signer is that publisher; otherwise the install fails
    // with one error record naming the reason. Outside Windows a publisher
    // cannot be checked, so with one set no installer runs there. Empty (the
    // default): no signature is required. Applies to installs launched from
    // now on.
    void SetInstallerPublisher(const std::string& publisher);
    // Installer downloads slower than this are given up (DownloadFailed), with
    // what arrived kept for a later run to resume. Applies to downloads
    // launched from now on; by default below 512 bytes per second for 60 s.
    void SetSlowDownloadLimit(const SlowDownloadLimit& limit);
    // Writes every record to the log.
    void DumpProducts();

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

// Where the manager's log files are: <profile>/updatemanager/logs, or an empty
// path when the profile folder is unknown.
boost::filesystem::path GetLogFolder();

} // namespace UpdateManager
} // namespace Telvora
