#pragma once
// The update manager's record of one product: its description, its installer
// (which holds the product's status) and its shared background downloader.
#include <memory>
#include <string>
#include <vector>

#include "ProductDescription.h"
#include "ProductSnapshot.h"
#include "install/Installer.h"

namespace Telvora {
namespace UpdateManager {

// Known here by name only, so that users of the manager's header do not pull
// in the HTTP layer; the record's own source file and the manager's know it.
class DownloaderBackgrounder;

class ProductInfo : public ProductDescription
{
public:
    ProductInfo() = default;
    // A record for a new product: the description, a default installer and a
    // new downloader named after the product (its worker thread starts now).
    explicit ProductInfo(const ProductDescription& description);
    ProductInfo(const ProductInfo& other) = default;
    ProductInfo& operator=(const ProductInfo& other) = default;
    // Replaces the description part only.
    ProductInfo& operator=(const ProductDescription& description);

    Installer installer;
    std::shared_ptr<DownloaderBackgrounder> downloader;
};

// A copy of the record's description, status, progress values and installer
// file, read at this moment (without the manager's release check).
ProductSnapshot SnapshotOf(const ProductInfo& product);

// The eight dump lines of one record, as the product dump writes them.
std::vector<std::string> ProductDumpLines(const ProductInfo& product);

} // namespace UpdateManager
} // namespace Telvora
