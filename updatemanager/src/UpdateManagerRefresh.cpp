// Refreshing product information: installed versions from the scanner, latest
// releases from the resources server, merged into the product records.
#include "UpdateManager.h"

#include "InstallerFileName.h"
#include "UpdateManagerLog.h"
#include "VersionNumber.h"
#include "common/PathText.h"
#include "common/KnownFolders.h"
#include "common/Timing.h"
#include "http/HttpClient.h"
#include "http/ProductDescriptionFactory.h"
#include "http/ResourcesResponse.h"
#include "http/UrlRedaction.h"
#include "staging/StagingFolder.h"

#include <boost/algorithm/string/predicate.hpp>

#include <boost/property_tree/ptree.hpp>
#include <chrono>

namespace Telvora {
namespace UpdateManager {

bool IsHttpsUrl(const std::string& url)
{
    return boost::algorithm::istarts_with(url, "https://");
}

void UpdateManager::RefreshProduct(const std::string& sku)
{
    InstalledVersions versions;
    const ScanResult found = scanner.Search(sku);
    if (!found.sku.empty())
        versions[found.sku] = found.version;
    else if (requestedSkus.count(sku) != 0)
        versions[sku] = NotInstalledVersion;
    ComputeStatus(ProcessProductInfo(versions));
}

void UpdateManager::RefreshAllProducts()
{
    UM_LOG(app, info) << "Create update manager data";
    InstalledVersions versions = scanner.CompleteScan();
    for (const std::string& sku : requestedSkus)
        versions.emplace(sku, NotInstalledVersion);
    Descriptions descriptions = ProcessProductInfo(versions);
    for (auto it = products.begin(); it != products.end();) {
        const ProductStatus status = it->second.installer.GetStatus();
        if (descriptions.count(it->first) != 0) {
            ++it;
        } else if (status == InstallerStart || status == InstallInProgress ||
                   submittedInstalls.count(it->first) != 0) {
            // The install thread holds this record's installer: it stays until
            // its result has been processed, also once the run has ended and
            // the status says so.
            UM_LOG(app, info) << "Keeping " << it->first << " while its installer is queued or running";
            ++it;
        } else {
            it = products.erase(it);
        }
    }
    ComputeStatus(std::move(descriptions));
}

void UpdateManager::SetInstalledVersion(const std::string& sku, const std::string& version)
{
    ComputeStatus(ProcessProductInfo(InstalledVersions{{sku, version}}));
}

UpdateManager::Descriptions UpdateManager::ProcessProductInfo(const InstalledVersions& versions)
{
    CTiming timing("ProcessProductInfo", true);
    Descriptions result;
    UM_LOG(resources, info) << "Getting descriptions for all products";
    for (const auto& [sku, installed] : versions) {
        releaseChecks.erase(sku);
        ProductDescription description;
        description.sku = sku;
        description.installedVersion = installed;
        result[sku] = description;
    }
    if (!queryServer)
        return result;
    if (httpsRequired && !IsHttpsUrl(resourcesHost)) {
        UM_LOG(resources, error) << "Refusing the resources host " << RedactUrl(resourcesHost)
                                 << ": HTTPS is required";
        return result;
    }

    HttpClient client;
    for (const auto& [sku, installed] : versions) {
        const std::string url = resourcesHost + ResourcesPath(sku, "windows", "latest");
        boost::property_tree::ptree tree;
        bool ok = false;
        try {
            ok = client.GetJson(url, tree);
        } catch (const std::exception&) {
            // A URL the parser refuses (a SKU with a malformed percent
            // sequence, say) is a bad answer for this SKU only.
            UM_LOG(resources, warning) << "Could not get product information for " << sku
                                       << ": invalid response (no response or invalid json format)";
            continue;
        }
        if (ok) {
            ResourcesResponse response(tree);
            if (response.IsValid()) {
                ProductDescription description;
                if (ProductDescriptionFactory().Create(sku, installed, response.GetResource(), description)) {
                    // A refused release leaves the SKU without server information,
                    // as a bad answer does.
                    const ReleaseVerdict verdict = CheckRelease(description);
                    if (httpsRequired && !IsHttpsUrl(description.url)) {
                        UM_LOG(resources, error) << "Refusing the release of " << sku
                                                 << ": its installer URL is not HTTPS: " << RedactUrl(description.url);
                        continue;
                    }
                    if (verifier.HasKeys())
                        releaseChecks[sku] = ReleaseCheckName(verdict.check);
                    if (verdict.Passed())
                        result[description.sku] = description;
                    else
                        UM_LOG(resources, error) << "Refusing the release of " << sku << ": " << verdict.Message();
                } else
                    UM_LOG(resources, warning) << "Could not get product information for " << sku
                                               << ": invalid description data";
            } else {
                UM_LOG(resources, warning) << "Could not get product information for " << sku
                                           << ": invalid resource data";
            }
        } else if (client.GetTransferStatus() == TransferStatus::ConnectionFailed) {
            UM_LOG(resources, error) << "Could not connect to resources server.";
            break;
        } else {
            UM_LOG(resources, warning) << "Could not get product information for " << sku
                                       << ": invalid response (no response or invalid json format)";
        }
    }
    return result;
}

ReleaseVerdict UpdateManager::CheckRelease(const ProductDescription& description) const
{
    if (!verifier.HasKeys()) {
        ReleaseVerdict unchecked;
        unchecked.check = ReleaseCheck::Passed;
        return unchecked;
    }
    return verifier.Verify(SignedReleaseOf(description), std::chrono::system_clock::now());
}

std::string UpdateManager::GetReleaseCheck(const std::string& sku) const
{
    const auto found = releaseChecks.find(sku);
    return found == releaseChecks.end() ? std::string() : found->second;
}

std::string UpdateManager::SignedSha256(const ProductDescription& description) const
{
    return verifier.HasKeys() ? description.sha256 : std::string();
}

void UpdateManager::ComputeStatus(Descriptions descriptions)
{
    for (const auto& [sku, description] : descriptions) {
        CTiming timing("Compute status " + sku, true);
        auto found = products.find(sku);
        if (found == products.end()) {
            const boost::filesystem::path path = InstallerPathFor(sku, description.url);
            ProductInfo record(description);
            record.installer =
                Installer(description.url, path, Unknown, description.installedVersion, description.latestVersion);
            record.installer.SetExpected(description.checksum, description.size, SignedSha256(description));
            if (record.installer.GetStatus() == UpdateNeeded && !IsPlatformSupported(record))
                record.installer.SetStatus(UnsupportedPlatform);
            products.emplace(sku, std::move(record));
            EventSource<ProductChangedEvent>::Notify(ProductChangedEvent{sku});
        } else {
            ProductInfo& record = found->second;
            record = description;
            const ProductStatus status = record.installer.GetStatus();
            if (status == InstallerStart || status == InstallInProgress) {
                // The install thread reads this record's installer meanwhile; it is
                // brought up to date once the installation has been processed,
                // which refreshes the product again.
                continue;
            }
            if (record.installer.GetUrl() != description.url && status != DownloadInProgress &&
                status != DownloadPaused)
                record.installer.SetUrlAndPath(description.url, InstallerPathFor(sku, description.url));
            // What the server announces for the installer's own URL; an installer
            // being run keeps its values (the install thread reads them).
            if (record.installer.GetUrl() == description.url && status != InstallInProgress)
                record.installer.SetExpected(description.checksum, description.size, SignedSha256(description));
            record.installer.UpdateStatus(record.installedVersion, record.latestVersion);
            if (record.installer.GetStatus() == UpdateNeeded && !IsPlatformSupported(record))
                record.installer.SetStatus(UnsupportedPlatform);
        }
    }
    DumpProducts();
    EventSource<ProductListChangedEvent>::Notify(ProductListChangedEvent{});
}

boost::filesystem::path UpdateManager::InstallerPathFor(const std::string& sku, const std::string& url)
{
    const std::string name = InstallerFileNameOf(url);
    if (!IsPlainFileName(name))
        return {};
    OwnFolder folder;
    if (!StagingFolderOf(sku, folder))
        return PathFromUtf8(name); // refused when a download is asked for: no folder to put it in
    return PathFromUtf8(folder.Path()) / name;
}

} // namespace UpdateManager
} // namespace Telvora
