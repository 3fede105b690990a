/*
 * Defines the two special version texts and turns a product status, given as an enumerator or a
 * number, into display text.
 */
#include "ProductStatus.h"

namespace Telvora {
namespace UpdateManager {

const char* const NotInstalledVersion = "not_installed";
const char* const UnknownVersion = "unknown";

const char* StatusName(ProductStatus status)
{
    // Without a default label, a compiler that checks enum switches can point out a newly added
    // status.
    switch (status) {
    case ProductStatus::Unknown: return "unknown";
    case ProductStatus::UpToDate: return "up-to-date";
    case ProductStatus::UpdateNeeded: return "update needed";
    case ProductStatus::DownloadInProgress: return "download in progress";
    case ProductStatus::DownloadPaused: return "download paused";
    case ProductStatus::InstallerAvailable: return "installer available";
    case ProductStatus::InstallerStart: return "installer start";
    case ProductStatus::InstallInProgress: return "install in progress";
    case ProductStatus::InstallComplete: return "install complete";
    case ProductStatus::Error: return "error";
    case ProductStatus::DownloadFailed:
    case ProductStatus::UnsupportedPlatform:
        break;
    }
    // Reached by the two statuses that break above and by a number that matches no enumerator.
    return "<error>";
}

const char* StatusName(int32_t status)
{
    // The cast checks no range; the switch's fallback deals with unknown numbers.
    return StatusName(static_cast<ProductStatus>(status));
}

} // namespace UpdateManager
} // namespace Telvora
