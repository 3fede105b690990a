#include "settings/ReleaseKeys.h"

namespace Telvora::Updater {

std::vector<std::string> BuiltInReleaseKeys()
{
    // An empty initialiser list when no key was configured.
    static const char* const keys[] = {
#include "settings/BuiltInReleaseKeys.inc"
        nullptr};
    std::vector<std::string> result;
    for (const char* const* key = keys; *key != nullptr; ++key)
        result.emplace_back(*key);
    return result;
}

} // namespace Telvora::Updater
