#pragma once
// A product's update status, and the installed-version texts that stand for
// "no version".
#include <cstdint>

namespace Telvora {
namespace UpdateManager {

enum class ProductStatus : int32_t
{
    Unknown = 0,
    UpToDate = 1,
    UpdateNeeded = 2,
    DownloadInProgress = 3,
    DownloadPaused = 4,
    DownloadFailed = 5,
    InstallerAvailable = 6,
    InstallerStart = 7,
    InstallInProgress = 8,
    InstallComplete = 9,
    UnsupportedPlatform = 10,
    Error = 11,
};

// Whether an install has been asked for and its result not yet processed:
// from then on, the installer and its file belong to the install, and nothing
// else may change, move or remove them.
inline bool InstallPending(ProductStatus status)
{
    return status == ProductStatus::InstallerStart || status == ProductStatus::InstallInProgress;
}

// Log text of a status; "<error>" for DownloadFailed, UnsupportedPlatform and
// any value outside the enumeration (a number read from elsewhere, say).
const char* StatusName(ProductStatus status);
const char* StatusName(int32_t status);

// Installed-version texts that stand for "no version".
extern const char* const NotInstalledVersion; // "not_installed"
extern const char* const UnknownVersion;      // "unknown"

} // namespace UpdateManager
} // namespace Telvora
