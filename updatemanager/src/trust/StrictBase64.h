#pragma once
// Base64 (RFC 4648, standard alphabet, with padding) decoded strictly.
#include <optional>
#include <string>
#include <vector>

namespace Telvora {
namespace UpdateManager {

// The bytes of `text`, or no value unless `text` is exactly the canonical
// encoding of those bytes: a length that is a multiple of four, only the
// standard alphabet, "=" only as the one or two final padding characters, no
// white space or line breaks, no stray bits in the last character.
std::optional<std::vector<unsigned char>> DecodeBase64Strict(const std::string& text);

// The canonical base64 text of `bytes`.
std::string EncodeBase64(const std::vector<unsigned char>& bytes);

} // namespace UpdateManager
} // namespace Telvora
