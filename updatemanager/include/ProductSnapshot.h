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
    // With root keys built in: the version of the keys document the manager
    // trusts (0: none, only the built-in release keys are trusted) and its
    // expiry as written in it ("" without one).
    uint64_t keysVersion = 0;
    std::string keysExpires;
    // Whether the release passed with a release key that the keys document
    // lists now (false: a built-in release key signed it, or it was not checked).
    bool releaseKeyCurrent = false;
    // When the last read of the release ended because the resources server is
    // not to be asked before a time (it answered 429 or 503 with Retry-After,
    // or kept failing): that time, RFC 3339 in UTC; "" otherwise.
    std::string retryAfter;
    // The latest release is staged to a share of installations that this one
    // is not in yet: it is not offered, and the product is up to date for now.
    bool staged = false;
};

} // namespace UpdateManager
} // namespace Telvora
