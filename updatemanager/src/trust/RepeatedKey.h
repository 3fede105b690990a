#pragma once
// Keys given as base64 texts are the same key when their decoded bytes are
// equal, whatever their texts.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Telvora {
namespace UpdateManager {

// The position of the first key in `keys` that decodes to the bytes of an
// earlier one; none when every key differs (texts that do not decode are
// left to the caller's own check).
std::optional<size_t> FirstRepeatedKey(const std::vector<std::string>& keys);

} // namespace UpdateManager
} // namespace Telvora
