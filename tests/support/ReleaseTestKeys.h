#pragma once
// Ed25519 key pairs made afresh by each test with OpenSSL, and records signed
// with them as the maker's tool signs them.
#include <chrono>
#include <string>

#include "trust/OpenSslHandles.h"
#include "trust/ReleaseSignature.h"

namespace TestSupport {

// The SHA-256 of `bytes`, 64 lower-case hexadecimal digits, computed here with
// OpenSSL independently of the code under test.
std::string Sha256Hex(const std::string& bytes);
// Its MD5 in the same form.
std::string Md5Hex(const std::string& bytes);
// An "expires" value `fromNow` after the current time, to the second
// ("2027-01-31T00:00:00Z"). Signed records are refused more than 366 days ahead.
std::string ExpiresIn(std::chrono::seconds fromNow);

class TestSigningKey
{
public:
    // A fresh key pair.
    TestSigningKey();
    // The key pair of a PEM private key file, as tools/publish-release reads it.
    explicit TestSigningKey(const std::string& pemFile);

    // The public key as the build configures it: base64 of its 32 raw bytes.
    const std::string& PublicBase64() const { return publicBase64; }
    // The base64 Ed25519 signature of `text`.
    std::string Sign(const std::string& text) const;
    // Fills `release.signature` with the signature of its canonical text.
    void SignRelease(Telvora::UpdateManager::SignedRelease& release) const;

private:
    void ReadPublicKey();

    Telvora::UpdateManager::EvpPkeyPtr key;
    std::string publicBase64;
};

// The key the build made for the tests (TEST_RELEASE_KEY_FILE): the one that the
// updater and the command line linked to the tests' key table trust.
const TestSigningKey& BuildTestKey();
std::string BuildTestKeyFile();

} // namespace TestSupport
