#pragma once
// What the update manager is made of, and the steps its operations take.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <boost/filesystem/path.hpp>
#include <boost/property_tree/ptree_fwd.hpp>

#include "ProductDescription.h"
#include "ProductInfo.h"
#include "ProductSnapshot.h"
#include "ReleaseCheck.h"
#include "SlowDownloadLimit.h"
#include "UpdateEvents.h"
#include "UpdateManager.h"
#include "common/EventSource.h"
#include "http/KeptAnswers.h"
#include "rollout/RolloutBucket.h"
#include "trust/KeysTrust.h"
#include "trust/ReleaseVerifier.h"
#include "install/InstallThread.h"
#include "scanner/LocalScanner.h"

namespace Telvora {
namespace UpdateManager {

// Whether `url` names the "https:" scheme (in any case).
bool IsHttpsUrl(const std::string& url);

class UpdateManager::Impl : public EventSource<ProductListChangedEvent>,
                            public EventSource<ProductChangedEvent>,
                            public EventSource<DownloadProgressEvent>
{
public:
    using InstalledVersions = std::map<std::string, std::string>;
    using Descriptions = std::map<std::string, ProductDescription>;

    // `root`: no keys when none are built in.
    Impl(const std::string& scannerDefinitionFile, const std::string& resourcesHost,
         const std::vector<std::string>& releaseKeys, const RootOfTrust& root);
    ~Impl() override;

    void SetProducts(const std::set<std::string>& skus);
    void RefreshProduct(const std::string& sku);
    void RefreshAllProducts();
    void SetInstalledVersion(const std::string& sku, const std::string& version);

    ProductSnapshot GetProduct(const std::string& sku) const;
    ProductSnapshot GetProductAt(int index) const;
    Snapshots GetProducts() const;

    bool LaunchDownload(const std::string& sku, bool force);
    bool StopDownload(const std::string& sku, bool wait);
    bool LaunchInstall(const std::string& sku, bool silent);
    bool DiscardInstaller(const std::string& sku);
    void LaunchPendingDownloads();
    bool IsDownloading(const std::string& sku);

    void Update();
    void ProcessInstallResults();

    ReleaseCheck GetReleaseCheck(const std::string& sku) const;

    void DumpProducts();

    bool queryServer = true;
    bool httpsRequired = false;
    std::string installerPublisher;
    SlowDownloadLimit slowDownloadLimit;

private:
    using Products = std::map<std::string, ProductInfo>;

    // An install handed to the install thread, until its result is processed.
    struct SubmittedInstall
    {
        std::string sku;
        boost::filesystem::path installerPath;
    };

    // The latest releases of the products named, as descriptions: what the
    // server says, for the SKUs it answers for with an acceptable release.
    Descriptions ProcessProductInfo(const InstalledVersions& versions);
    // Takes one answer of the resources server for `sku` into `result`;
    // false when the server cannot be reached (nothing more is asked then).
    bool ReadRelease(class HttpClient& client, const std::string& sku, const std::string& installed,
                     Descriptions& result);
    enum class AnswerFetch
    {
        Fetched,     // `tree` holds the answer, new or (on a 304) the kept one
        Unusable,    // no usable answer for this SKU (logged)
        Unreachable, // the server cannot be reached (logged)
    };
    // Asks for the answer of `sku`, conditionally on the kept one, and parses
    // it; `text` is its body and `reused` tells whether it is the kept one.
    AnswerFetch FetchAnswer(class HttpClient& client, const std::string& sku, boost::property_tree::ptree& tree,
                            std::string& text, bool& reused);
    // Whether the release described may be offered: its checks passed (each
    // refusal is logged and kept for GetReleaseCheck).
    bool TakeRelease(const std::string& sku, const ProductDescription& description);
    // Whether a release that passed is offered to this installation: false,
    // with one record, when it is staged to a share of installations that
    // this one's bucket is not in.
    bool OfferedHere(const std::string& sku, const ProductDescription& description);
    // With root keys: asks for the keys document, conditionally on the kept
    // one, and takes it when it passes; a refusal is one error record naming
    // the check. Whatever the answer, the kept document (if any) stays.
    void RefreshKeysDocument(class HttpClient& client);
    // Merges the descriptions into the records, computing each one's status.
    void ComputeStatus(Descriptions descriptions);

    ProductSnapshot Snapshot(const std::string& sku, const ProductInfo& product) const;
    void UpdateProduct(const std::string& sku, ProductInfo& product);
    void OnDownloadState(const std::string& sku, ProductInfo& product, int state);
    // Hands the record's installer to the install thread; false, with an
    // error record, when it may not run or the queue is full.
    bool SubmitInstall(const std::string& sku, ProductInfo& product);
    // Takes the outcome of the product's install as its status once the
    // install thread has run it.
    void TakeInstallOutcome(const std::string& sku, ProductInfo& product);
    // Whether the install thread holds an install of `sku` whose result has
    // not been processed yet.
    bool InstallSubmitted(const std::string& sku) const;
    // The verifier's verdict on the release described, at this moment; Passed
    // when no keys are configured. Its message never holds key material.
    ReleaseVerdict CheckRelease(const ProductDescription& description) const;
    // Logs the refusal of the release of `sku` on the channel given and keeps
    // the failed check for GetReleaseCheck.
    template <class Channel>
    void RefuseRelease(const std::string& sku, const ReleaseVerdict& verdict);
    // The checks every download start makes, then the start itself: the
    // installer URL is acceptable, the release still passes, and the staging
    // folder is ready. False, with an error record and DownloadFailed, when
    // one fails. With `announce`, the start is logged.
    bool StartDownload(const std::string& sku, ProductInfo& product, bool announce);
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
    // The keys document's release keys, when root keys are built in.
    KeysTrust keysTrust;
    // The last answer taken for each product, for conditional requests.
    KeptAnswers keptAnswers;
    // The SKUs whose last release read passed with a key of the keys document.
    std::set<std::string> listedKeyReleases;
    // SKU to the check of its last release read (see GetReleaseCheck).
    std::map<std::string, ReleaseCheck> releaseChecks;
    // This installation's bucket for staged rollouts, drawn when first needed.
    RolloutBucket rolloutBucket;
    // The SKUs whose latest release is staged and not yet offered here.
    std::set<std::string> stagedSkus;
    // SKU to the time (RFC 3339) before which its server is not to be asked,
    // when its last release read ended on one.
    std::map<std::string, std::string> retryTimes;
    // SKU to the version this manager last recorded as installed.
    std::map<std::string, std::string> recordedInstalls;
    Products products;
    // Where the install thread leaves this manager's results.
    std::shared_ptr<InstallOutbox> installResults = std::make_shared<InstallOutbox>();
    // Installs handed to the install thread, by ticket, until their results are
    // processed. Their records stay in the table meanwhile, whatever their
    // status says.
    std::map<uint64_t, SubmittedInstall> submittedInstalls;
    uint64_t nextTicket = 1;
    // SKU to when its verified installer or confirm file was first found held
    // by another program: its confirm file is tried again on each step until
    // the sharing limit has passed since then.
    std::map<std::string, std::chrono::steady_clock::time_point> heldConfirms;
    std::set<std::string> requestedSkus;
};

} // namespace UpdateManager
} // namespace Telvora
