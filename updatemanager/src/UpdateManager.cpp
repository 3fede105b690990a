#include "UpdateManager.h"

#include "UpdateManagerLog.h"
#include "common/Singleton.h"
#include "install/InstallThread.h"

#include <iterator>

namespace Telvora {
namespace UpdateManager {

UpdateManager::UpdateManager(const std::string& scannerDefinitionFile, const std::string& host,
                             const std::vector<std::string>& releaseKeys)
    : scanner(boost::filesystem::path(scannerDefinitionFile))
    , resourcesHost(host)
    , installedVersions(std::make_shared<Telvora::UpdateManager::InstalledVersions>())
    , verifier(releaseKeys, installedVersions)
{
    InitUpdateManagerLog();
    UM_LOG(app, info) << "Initialize UpdateManager";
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

ProductInfo& UpdateManager::GetProduct(const std::string& sku)
{
    return products.at(sku);
}

ProductInfo& UpdateManager::GetProductAt(int index)
{
    return std::next(products.begin(), index)->second;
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
