// The facade, which hands every operation to its implementation, and the
// implementation's lifecycle and reads.
#include "UpdateManager.h"

#include "ManagerImpl.h"
#include "UpdateManagerLog.h"
#include "common/PathText.h"
#include "common/OsVersion.h"
#include "trust/RepeatedKey.h"

#include <iterator>
#include <stdexcept>

namespace Telvora {
namespace UpdateManager {

// Passes a default root of trust, for a manager without root keys; root keys go through
// CheckedRoot in the other constructor.
UpdateManager::UpdateManager(const std::string& scannerDefinitionFile, const std::string& resourcesHost,
                             const std::vector<std::string>& releaseKeys)
    : impl(std::make_unique<Impl>(scannerDefinitionFile, resourcesHost, releaseKeys, RootOfTrust{}))
{
}

namespace {

// The root keys and threshold as given, checked; the keys are never shown.
RootOfTrust CheckedRoot(const std::vector<std::string>& rootKeys, unsigned threshold)
{
    RootOfTrust root{rootKeys, threshold};
    // With no root keys the given threshold is ignored and replaced by 1, so even a threshold of 0
    // is accepted here.
    if (rootKeys.empty())
        return RootOfTrust{{}, 1};
    // Positions in the messages count from 1: a bad rootKeys[1] of three is reported as "root key
    // 2 of 3", without the key's text.
    for (size_t i = 0; i < rootKeys.size(); ++i) {
        if (!Ed25519PublicKey::FromBase64(rootKeys[i]))
            throw std::invalid_argument("root key " + std::to_string(i + 1) + " of " +
                                        std::to_string(rootKeys.size()) +
                                        " is not the base64 of a 32-byte Ed25519 public key");
    }
    // Runs after the loop, so each entry has already decoded as a key. One key listed twice would
    // make the number of keys look larger than the number of distinct signers.
    if (const std::optional<size_t> repeated = FirstRepeatedKey(rootKeys))
        throw std::invalid_argument("root key " + std::to_string(*repeated + 1) + " of " +
                                    std::to_string(rootKeys.size()) + " is given twice");
    // With three keys, thresholds 1 to 3 pass. Zero would ask for no signature at all, and four
    // could never be met.
    if (threshold == 0 || threshold > rootKeys.size())
        throw std::invalid_argument("the root threshold " + std::to_string(threshold) + " is not between 1 and the " +
                                    std::to_string(rootKeys.size()) + " root keys");
    return root;
}

} // namespace

// CheckedRoot runs before Impl is built, so bad root keys throw std::invalid_argument before the
// log is opened or the install thread is enlisted.
UpdateManager::UpdateManager(const std::string& scannerDefinitionFile, const std::string& resourcesHost,
                             const std::vector<std::string>& releaseKeys, const std::vector<std::string>& rootKeys,
                             unsigned rootThreshold)
    : impl(std::make_unique<Impl>(scannerDefinitionFile, resourcesHost, releaseKeys,
                                  CheckedRoot(rootKeys, rootThreshold)))
{
}

// Defaulted here because destroying the implementation needs the complete Impl type, which
// ManagerImpl.h supplies.
UpdateManager::~UpdateManager() = default;

// Impl inherits three EventSource bases, each with its own AddListener. The call names its base
// because the plain name would be ambiguous; the overloads below do the same.
void UpdateManager::AddListener(IEventListener<ProductListChangedEvent>* listener)
{
    impl->EventSource<ProductListChangedEvent>::AddListener(listener);
}

void UpdateManager::AddListener(IEventListener<ProductChangedEvent>* listener)
{
    impl->EventSource<ProductChangedEvent>::AddListener(listener);
}

void UpdateManager::AddListener(IEventListener<DownloadProgressEvent>* listener)
{
    impl->EventSource<DownloadProgressEvent>::AddListener(listener);
}

// Removes the listener from this event's source only; one registered for other events too has to
// be removed from each source separately.
void UpdateManager::RemoveListener(IEventListener<ProductListChangedEvent>* listener)
{
    impl->EventSource<ProductListChangedEvent>::RemoveListener(listener);
}

void UpdateManager::RemoveListener(IEventListener<ProductChangedEvent>* listener)
{
    impl->EventSource<ProductChangedEvent>::RemoveListener(listener);
}

void UpdateManager::RemoveListener(IEventListener<DownloadProgressEvent>* listener)
{
    impl->EventSource<DownloadProgressEvent>::RemoveListener(listener);
}

void UpdateManager::SetProducts(const std::set<std::string>& skus) { impl->SetProducts(skus); }
void UpdateManager::RefreshProduct(const std::string& sku) { impl->RefreshProduct(sku); }
void UpdateManager::RefreshAllProducts() { impl->RefreshAllProducts(); }
void UpdateManager::SetInstalledVersion(const std::string& sku, const std::string& version)
{
    impl->SetInstalledVersion(sku, version);
}
ProductSnapshot UpdateManager::GetProduct(const std::string& sku) const { return impl->GetProduct(sku); }
ProductSnapshot UpdateManager::GetProductAt(int index) const { return impl->GetProductAt(index); }
UpdateManager::Snapshots UpdateManager::GetProducts() const { return impl->GetProducts(); }
bool UpdateManager::LaunchDownload(const std::string& sku, bool force) { return impl->LaunchDownload(sku, force); }
bool UpdateManager::StopDownload(const std::string& sku, bool wait) { return impl->StopDownload(sku, wait); }
bool UpdateManager::LaunchInstall(const std::string& sku, bool silent) { return impl->LaunchInstall(sku, silent); }
bool UpdateManager::DiscardInstaller(const std::string& sku) { return impl->DiscardInstaller(sku); }
void UpdateManager::LaunchPendingDownloads() { impl->LaunchPendingDownloads(); }
bool UpdateManager::IsDownloading(const std::string& sku) { return impl->IsDownloading(sku); }
void UpdateManager::Update() { impl->Update(); }
void UpdateManager::ProcessInstallResults() { impl->ProcessInstallResults(); }
ReleaseCheck UpdateManager::GetReleaseCheck(const std::string& sku) const { return impl->GetReleaseCheck(sku); }
// This setter and the next three only store a value in a public field of Impl; nothing is
// refreshed or restarted at that moment.
void UpdateManager::SetServerQueriesEnabled(bool enabled) { impl->queryServer = enabled; }
void UpdateManager::SetHttpsRequired(bool required) { impl->httpsRequired = required; }
void UpdateManager::SetInstallerPublisher(const std::string& publisher) { impl->installerPublisher = publisher; }
void UpdateManager::SetSlowDownloadLimit(const SlowDownloadLimit& limit) { impl->slowDownloadLimit = limit; }
void UpdateManager::DumpProducts() { impl->DumpProducts(); }

// Members are built in the order the header declares them, not the order written here. The store
// of installed versions must stay declared before the verifier, which is given the same shared
// pointer.
UpdateManager::Impl::Impl(const std::string& scannerDefinitionFile, const std::string& host,
                          const std::vector<std::string>& releaseKeys, const RootOfTrust& root)
    : scanner(PathFromUtf8(scannerDefinitionFile))
    , resourcesHost(host)
    , installedVersions(std::make_shared<Telvora::UpdateManager::InstalledVersions>())
    , verifier(releaseKeys, installedVersions)
    , keysTrust(root, std::make_unique<KeysStore>())
{
    // The log first: what is found wrong from here on reaches its file.
    InitUpdateManagerLog();
    UM_LOG(app, info) << "Initialize UpdateManager";
    // Release keys can come from a keys document only when root keys exist, so the verifier is
    // prepared and the kept document loaded here, before any release is read.
    if (keysTrust.HasRoot()) {
        verifier.ExpectListedKeys();
        keysTrust.LoadKept();
    }
    // Without a key any release whose MD5 comes in the same answer is taken:
    // the log says so once, so that such a build is not mistaken for a signed one.
    if (!verifier.HasKeys())
        UM_LOG(app, warning) << "Unsigned build: releases are accepted without a signature";
    // What a release's platform_min_version and platform_max_version are held against.
    UM_LOG(app, info) << "Operating system version " << FormatOsVersion(RunningOsVersion());
    // Paired with Leave in the destructor. It stands last because a constructor that throws never
    // gets its destructor run, so an earlier failure leaves no enlistment behind.
    InstallThread::Enlist();
}

UpdateManager::Impl::~Impl()
{
    // Logged before Leave, since the wait there can last as long as a running installer.
    UM_LOG(app, info) << "Terminate UpdateManager";
    // An installer of this manager's that runs is waited for, and those still
    // queued are dropped; the last manager to go ends the install thread.
    InstallThread::Leave(installResults);
}

void UpdateManager::Impl::SetProducts(const std::set<std::string>& skus)
{
    // Skips the copy when the caller passes the member itself. Only the set of requested SKUs
    // changes here; the product records stay as they are.
    if (&skus != &requestedSkus)
        requestedSkus = skus;
}

ProductSnapshot UpdateManager::Impl::Snapshot(const std::string& sku, const ProductInfo& product) const
{
    // SnapshotOf fills in what the record itself holds; the rest comes from the manager's own
    // tables, looked up by SKU.
    ProductSnapshot snapshot = SnapshotOf(product);
    snapshot.releaseCheck = GetReleaseCheck(sku);
    // Without a kept keys document both fields keep their defaults.
    if (const std::optional<KeptKeys>& kept = keysTrust.Kept()) {
        snapshot.keysVersion = kept->document.version;
        snapshot.keysExpires = kept->document.expires;
    }
    // Membership in listedKeyReleases is not enough: a SKU listed there whose last check is
    // Expired still gives false.
    snapshot.releaseKeyCurrent = snapshot.releaseCheck == ReleaseCheck::Passed && listedKeyReleases.count(sku) != 0;
    snapshot.staged = stagedSkus.count(sku) != 0;
    // Uses find because operator[] would insert an entry and cannot be called in a const method.
    // With no entry, retryAfter keeps its default.
    const auto retry = retryTimes.find(sku);
    if (retry != retryTimes.end())
        snapshot.retryAfter = retry->second;
    return snapshot;
}

ProductSnapshot UpdateManager::Impl::GetProduct(const std::string& sku) const
{
    // An unknown SKU makes at throw std::out_of_range, the same exception type GetProductAt uses
    // for a bad index.
    return Snapshot(sku, products.at(sku));
}

ProductSnapshot UpdateManager::Impl::GetProductAt(int index) const
{
    // With three products, indexes 0 to 2 pass; with none, every index is refused.
    if (index < 0 || static_cast<size_t>(index) >= products.size())
        throw std::out_of_range("no product at index " + std::to_string(index) + " of " +
                                std::to_string(products.size()));
    // Indexes follow the map's SKU order, so adding or removing a product can shift those after
    // it. Reaching an entry takes index steps through the map.
    const auto entry = std::next(products.begin(), index);
    return Snapshot(entry->first, entry->second);
}

UpdateManager::Snapshots UpdateManager::Impl::GetProducts() const
{
    Snapshots snapshots;
    // Products are visited in SKU order, so each new entry belongs at the end and the hint saves a
    // search. A hint that did not fit would cost time, not correctness.
    for (const auto& [sku, product] : products)
        snapshots.emplace_hint(snapshots.end(), sku, Snapshot(sku, product));
    return snapshots;
}

void UpdateManager::Impl::DumpProducts()
{
    UM_LOG(app, info) << "Local computed data:";
    // ProductDumpLines has already passed the URLs through RedactUrl, so its lines are logged
    // unchanged, one record each.
    for (const auto& entry : products) {
        for (const std::string& line : ProductDumpLines(entry.second))
            UM_LOG(app, info) << line;
    }
}

} // namespace UpdateManager
} // namespace Telvora
