#pragma once
// The publisher whose signature the product's installers must carry.
#include <string>

namespace Telvora::Updater {

// The Authenticode publisher (certificate thumbprint or subject name) chosen
// when the updater was built (-DUPDATER_INSTALLER_PUBLISHER=...); empty when
// none is required. Never taken from the environment: whoever can set a
// variable for the updater must not choose whose installers it runs.
std::string InstallerPublisher();

} // namespace Telvora::Updater
