#include "trust/StrictBase64.h"

#include <limits>
#include <openssl/evp.h>

namespace Telvora {
namespace UpdateManager {

std::optional<std::vector<unsigned char>> DecodeBase64Strict(const std::string& text)
{
    if (text.empty() || text.size() % 4 != 0 || text.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return std::nullopt;
    size_t padding = 0;
    while (padding < 2 && text[text.size() - 1 - padding] == '=')
        ++padding;

    // EVP_DecodeBlock skips white space around the text and writes the padding
    // as zero bytes; both are undone or caught below.
    std::vector<unsigned char> bytes(text.size() / 4 * 3);
    const int decoded = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (decoded < 0 || static_cast<size_t>(decoded) < padding)
        return std::nullopt;
    bytes.resize(static_cast<size_t>(decoded) - padding);

    // Only the canonical text of these bytes is accepted: this refuses "=" in
    // the middle, a third "=", white space, and non-zero bits in the padding.
    if (EncodeBase64(bytes) != text)
        return std::nullopt;
    return bytes;
}

std::string EncodeBase64(const std::vector<unsigned char>& bytes)
{
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), bytes.data(),
                                        static_cast<int>(bytes.size()));
    text.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return text;
}

} // namespace UpdateManager
} // namespace Telvora
