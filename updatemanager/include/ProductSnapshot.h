#pragma once
// A copy of what the update manager knows of one product, taken at one moment:
// what applications read (the window, the command line) without reaching the
// record's installer or downloader, which worker threads use meanwhile.
#include <cstdint>
#include <string>

#include <boost/filesystem/path.hpp>

#include "ProductDescription.h"
#include "ProductStatus.h"
#include "ReleaseCheck.h"

namespace Telvora {
namespace UpdateManager {

struct ProductSnapshot : ProductDescription
{
    ProductStatus status = ProductStatus::Unknown;
    // The download's fraction done, 0 to 1 (0 without a downloader).
    double downloadProgress = 0.0;
    // Where the installer comes from and where its file is; the path is empty
    // when the URL does not end in a plain file name.
    std::string installerUrl;
    boost::filesystem::path installerPath;
    // Bytes of the installer file already on disk, as last computed.
    int64_t downloadedSize = 0;
    // How the last release read was checked: Passed, the failed check, or
    // NotChecked.
    ReleaseCheck releaseCheck = ReleaseCheck::NotChecked;
};

} // namespace UpdateManager
} // namespace Telvora
