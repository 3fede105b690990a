#pragma once
// Ed25519 key pairs made afresh by each test with OpenSSL, and records signed
// with them as the maker's tool signs them.
#include <string>

#include "http/OpenSslHandles.h"
#include "http/ReleaseSignature.h"

namespace TestSupport {

// The SHA-256 of `bytes`, 64 lower-case hexadecimal digits, computed here with
// OpenSSL independently of the code under test.
std::string Sha256Hex(const std::string& bytes);
// Its MD5 in the same form.
std::string Md5Hex(const std::string& bytes);

class TestSigningKey
{
public:
    TestSigningKey();

    // The public key as the build configures it: base64 of its 32 raw bytes.
    const std::string& PublicBase64() const { return publicBase64; }
    // The base64 Ed25519 signature of `text`.
    std::string Sign(const std::string& text) const;
    // Fills `release.signature` with the signature of its canonical text.
    void SignRelease(Telvora::UpdateManager::SignedRelease& release) const;

private:
    Telvora::UpdateManager::EvpPkeyPtr key;
    std::string publicBase64;
};

} // namespace TestSupport
