/*
 * Finds a key given twice by comparing decoded bytes, remembering those already met in a set.
 */
#include "trust/RepeatedKey.h"

#include <set>

#include "trust/StrictBase64.h"

namespace Telvora {
namespace UpdateManager {

std::optional<size_t> FirstRepeatedKey(const std::vector<std::string>& keys)
{
    std::set<std::vector<unsigned char>> seen;
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::optional<std::vector<unsigned char>> bytes = DecodeBase64Strict(keys[i]);
        // The insert reports false when the bytes are already there, so for keys A, B, A the
        // result is 2, the later position.
        if (bytes && !seen.insert(*bytes).second)
            return i;
    }
    return std::nullopt;
}

} // namespace UpdateManager
} // namespace Telvora
