/*
 * Serves key lists and a threshold that .inc files supply at compile time.
 */
#include "settings/ReleaseKeys.h"

namespace Telvora::Updater {
namespace {

std::vector<std::string> Keys(const char* const* keys)
{
    std::vector<std::string> result;
    // Stops at the closing nullptr, so a list without keys gives an empty vector.
    for (const char* const* key = keys; *key != nullptr; ++key)
        result.emplace_back(*key);
    return result;
}

} // namespace

std::vector<std::string> BuiltInReleaseKeys()
{
    // An empty initialiser list when no key was configured.
    static const char* const keys[] = {
#include "settings/BuiltInReleaseKeys.inc"
        nullptr};
    return Keys(keys);
}

std::vector<std::string> BuiltInRootKeys()
{
    static const char* const keys[] = {
#include "settings/BuiltInRootKeys.inc"
        nullptr};
    return Keys(keys);
}

unsigned BuiltInRootThreshold()
{
    // The included text must be a single expression, as it completes this return statement.
    return
#include "settings/BuiltInRootThreshold.inc"
        ;
}

} // namespace Telvora::Updater
