#pragma once
// One trusted Ed25519 public key, checked through OpenSSL's EVP interface.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "trust/OpenSslHandles.h"

namespace Telvora {
namespace UpdateManager {

class Ed25519PublicKey
{
public:
    static constexpr size_t kKeySize = 32;
    static constexpr size_t kSignatureSize = 64;

    // The key whose 32 raw bytes `base64` encodes (strict base64); no value
    // when the text is not such a key.
    static std::optional<Ed25519PublicKey> FromBase64(const std::string& base64);

    // Whether `signature` (64 bytes) is this key's signature of `message`.
    bool Verifies(const std::string& message, const std::vector<unsigned char>& signature) const;

private:
    explicit Ed25519PublicKey(EvpPkeyPtr key) : key(std::move(key)) {}

    EvpPkeyPtr key;
};

} // namespace UpdateManager
} // namespace Telvora
