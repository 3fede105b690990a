#include "UpdateManager.h"

#include "UpdateManagerLog.h"
#include "common/PathText.h"
#include "common/OsVersion.h"
#include "common/Singleton.h"
#include "install/InstallThread.h"

#include <iterator>

namespace Telvora {
namespace UpdateManager {

UpdateManager::UpdateManager(const std::string& scannerDefinitionFile, const std::string& host,
                             const std::vector<std::string>& releaseKeys)
    : scanner(PathFromUtf8(scannerDefinitionFile))
    , resourcesHost(host)
    , installedVersions(std::make_shared<Telvora::UpdateManager::InstalledVersions>())
    , verifier(releaseKeys, installedVersions)
{
    InitUpdateManagerLog();
    UM_LOG(app, info) << "Initialize UpdateManager";
    // Without a key any release whose MD5 comes in the same answer is taken:
    // the log says so once, so that such a build is not mistaken for a signed one.
    if (!verifier.HasKeys())
        UM_LOG(app, warning) << "Unsigned build: releases are accepted without a signature";
    // What a release's platform_min_version and platform_max_version are held against.
    UM_LOG(app, info) << "Operating system version " << FormatOsVersion(RunningOsVersion());
}

UpdateManager::~UpdateManager()
{
    UM_LOG(app, info) << "Terminate UpdateManager";
    // The install thread holds pointers into the records: end it (after a
    // running installer) before the records go.
    CSingleton<InstallThread>::Destroy();
}

void UpdateManager::SetProducts(const std::set<std::string>& skus)
{
    if (&skus != &requestedSkus)
        requestedSkus = skus;
}

ProductSnapshot UpdateManager::Snapshot(const std::string& sku, const ProductInfo& product) const
{
    ProductSnapshot snapshot = SnapshotOf(product);
    snapshot.releaseCheck = GetReleaseCheck(sku);
    return snapshot;
}

ProductSnapshot UpdateManager::GetProduct(const std::string& sku) const
{
    return Snapshot(sku, products.at(sku));
}

ProductSnapshot UpdateManager::GetProductAt(int index) const
{
    const auto entry = std::next(products.begin(), index);
    return Snapshot(entry->first, entry->second);
}

UpdateManager::Snapshots UpdateManager::GetProducts() const
{
    Snapshots snapshots;
    for (const auto& [sku, product] : products)
        snapshots.emplace_hint(snapshots.end(), sku, Snapshot(sku, product));
    return snapshots;
}

void UpdateManager::DumpProducts()
{
    UM_LOG(app, info) << "Local computed data:";
    for (const auto& entry : products) {
        for (const std::string& line : ProductDumpLines(entry.second))
            UM_LOG(app, info) << line;
    }
}

} // namespace UpdateManager
} // namespace Telvora
