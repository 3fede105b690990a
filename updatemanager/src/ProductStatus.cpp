#include "ProductStatus.h"

namespace Telvora {
namespace UpdateManager {

const char* const NotInstalledVersion = "not_installed";
const char* const UnknownVersion = "unknown";

const char* StatusName(int32_t status)
{
    switch (status) {
    case Unknown: return "unknown";
    case UpToDate: return "up-to-date";
    case UpdateNeeded: return "update needed";
    case DownloadInProgress: return "download in progress";
    case DownloadPaused: return "download paused";
    case InstallerAvailable: return "installer available";
    case InstallerStart: return "installer start";
    case InstallInProgress: return "install in progress";
    case InstallComplete: return "install complete";
    case Error: return "error";
    default: return "<error>";
    }
}

} // namespace UpdateManager
} // namespace Telvora
