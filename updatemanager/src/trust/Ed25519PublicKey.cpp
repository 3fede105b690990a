/*
 * Decodes a public key into an OpenSSL key object and checks signatures with it in one call. A
 * failure on the way, be it bad base64 or an OpenSSL error, ends in no key or in false.
 */
#include "trust/Ed25519PublicKey.h"

#include "trust/StrictBase64.h"

namespace Telvora {
namespace UpdateManager {

std::optional<Ed25519PublicKey> Ed25519PublicKey::FromBase64(const std::string& base64)
{
    const std::optional<std::vector<unsigned char>> raw = DecodeBase64Strict(base64);
    if (!raw || raw->size() != kKeySize)
        return std::nullopt;
    EvpPkeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size()));
    if (!key)
        return std::nullopt;
    return Ed25519PublicKey(std::move(key));
}

bool Ed25519PublicKey::Verifies(const std::string& message, const std::vector<unsigned char>& signature) const
{
    if (signature.size() != kSignatureSize)
        return false;
    EvpMdCtxPtr context(EVP_MD_CTX_new());
    if (!context)
        return false;
    // Ed25519 signs the message itself: no separate digest is named.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means a valid signature; a mismatch gives 0 and other errors can give a negative
    // value, which would pass as true without the comparison.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

} // namespace UpdateManager
} // namespace Telvora
