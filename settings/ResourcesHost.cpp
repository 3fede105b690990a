#include "settings/ResourcesHost.h"

#include "common/EnvironmentText.h"

#ifndef UPDATER_RESOURCES_HOST
#error "UPDATER_RESOURCES_HOST is set by the build"
#endif

namespace Telvora::Updater {

std::string ResourcesHost()
{
    // The one setting read from the environment, so that tests and staging can
    // point the updater elsewhere without a rebuild.
    std::string host;
    if (GetEnvironmentText("TELVORA_RESOURCES_HOST", host) && !host.empty())
        return host;
    return UPDATER_RESOURCES_HOST;
}

bool HttpsRequired()
{
    // Chosen at build time only: whoever can set a variable for the updater
    // must not be able to turn the requirement off.
    return UPDATER_REQUIRE_HTTPS != 0;
}

} // namespace Telvora::Updater
