/*
 * Returns the publisher text set by the build, which stops when it is undefined.
 */
#include "settings/InstallerPublisher.h"

#ifndef UPDATER_INSTALLER_PUBLISHER
#error "UPDATER_INSTALLER_PUBLISHER is set by the build"
#endif

namespace Telvora::Updater {

std::string InstallerPublisher() { return UPDATER_INSTALLER_PUBLISHER; }

} // namespace Telvora::Updater
