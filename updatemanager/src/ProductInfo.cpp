/*
 * Builds a product's record, replaces its description, and turns it into a snapshot or dump lines.
 * Status, installer URL and path are read from the installer and progress from the downloader.
 * Copies of a record share one downloader through its shared_ptr.
 */
#include "ProductInfo.h"

#include "ProductStatus.h"
#include "common/PathText.h"
#include "download/DownloaderBackgrounder.h"
#include "http/UrlRedaction.h"

namespace Telvora {
namespace UpdateManager {

ProductInfo::ProductInfo(const ProductDescription& description)
    : ProductDescription(description), downloader(std::make_shared<DownloaderBackgrounder>(description.name))
{
}

ProductInfo& ProductInfo::operator=(const ProductDescription& description)
{
    // Assigning the base alone leaves the installer, and so the status, and the downloader as they
    // were.
    ProductDescription::operator=(description);
    return *this;
}

ProductSnapshot SnapshotOf(const ProductInfo& product)
{
    ProductSnapshot snapshot;
    // The cast picks the base's assignment, so only the description fields are copied here.
    static_cast<ProductDescription&>(snapshot) = product;
    snapshot.status = product.installer.GetStatus();
    // A default-constructed record has no downloader and reads as 0.0.
    snapshot.downloadProgress = product.downloader ? product.downloader->GetProgress() : 0.0;
    snapshot.installerUrl = product.installer.GetUrl();
    snapshot.installerPath = product.installer.GetInstallerPath();
    snapshot.downloadedSize = product.installer.GetDownloadedSize();
    return snapshot;
}

std::vector<std::string> ProductDumpLines(const ProductInfo& product)
{
    return {
        "  " + product.name,
        "\tURL:            " + RedactUrl(product.url),
        "\tLatest Version: " + product.latestVersion,
        "\tSKU:            " + product.sku,
        "\tInstaller URL:           " + RedactUrl(product.installer.GetUrl()),
        "\tInstaller file:          " + QuotedPath(product.installer.GetInstallerPath()),
        std::string("\tInstaller status:        ") + StatusName(product.installer.GetStatus()),
        "\tLocal version: " + product.installedVersion,
    };
}

} // namespace UpdateManager
} // namespace Telvora
