#pragma once
// The resources server the updater asks for product information.
#include <string>

namespace Telvora::Updater {

// TELVORA_RESOURCES_HOST when set and not empty (a staging or test server),
// otherwise the host chosen when the updater was built.
std::string ResourcesHost();

// Whether the build requires HTTPS for the resources host and installer URLs
// (-DUPDATER_REQUIRE_HTTPS=ON); off by default.
bool HttpsRequired();

} // namespace Telvora::Updater
