/*
 * Supplies the digests, expiry times and Ed25519 signatures that tests put into releases. A
 * TestSigningKey is either generated or loaded from a PEM file, and both constructors end by
 * storing the public half as Base64. SignRelease builds the release's canonical text, signs it and
 * stores the result in the release. OpenSSL failures are thrown as runtime_error.
 */
#include "support/ReleaseTestKeys.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>
#include <cstdio>
#include <ctime>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdexcept>
#include <vector>

#include "trust/StrictBase64.h"

using namespace Telvora::UpdateManager;

namespace TestSupport {
namespace {

std::string DigestHex(const std::string& bytes, const EVP_MD* type)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, type, nullptr) != 1)
        throw std::runtime_error("cannot hash");
    static const char* const hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High four bits first, so 0xAF becomes "af"; SHA-256 gives 64 digits and MD5 gives 32.
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

} // namespace

std::string Sha256Hex(const std::string& bytes)
{
    return DigestHex(bytes, EVP_sha256());
}

std::string Md5Hex(const std::string& bytes)
{
    return DigestHex(bytes, EVP_md5());
}

std::string ExpiresIn(std::chrono::seconds fromNow)
{
    // A negative `fromNow` gives a time already past. time_t holds whole seconds, so the text has
    // no fraction before the "Z".
    const std::time_t at = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + fromNow);
    return boost::posix_time::to_iso_extended_string(boost::posix_time::from_time_t(at)) + "Z";
}

TestSigningKey::TestSigningKey()
{
    EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* made = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1)
        throw std::runtime_error("cannot make an Ed25519 key");
    // EVP_PKEY_keygen leaves ownership of the new key with the caller; `key` takes it over here.
    key.reset(made);
    ReadPublicKey();
}

TestSigningKey::TestSigningKey(const std::string& pemFile)
{
    struct Closer
    {
        // unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches
        // fclose.
        void operator()(FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<FILE, Closer> file(std::fopen(pemFile.c_str(), "r"));
    if (!file)
        throw std::runtime_error("cannot open " + pemFile);
    key.reset(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
    // A readable key of another type, such as RSA, is refused here as well.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        throw std::runtime_error(pemFile + " is not an Ed25519 private key");
    ReadPublicKey();
}

// Needs `key` to be set already. A raw Ed25519 public key is exactly 32 bytes, and any other
// length is an error.
void TestSigningKey::ReadPublicKey()
{
    std::vector<unsigned char> raw(32);
    size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), raw.data(), &length) != 1 || length != raw.size())
        throw std::runtime_error("cannot read the Ed25519 public key");
    publicBase64 = EncodeBase64(raw);
}

std::string TestSigningKey::Sign(const std::string& text) const
{
    EvpMdCtxPtr context(EVP_MD_CTX_new());
    std::vector<unsigned char> signature(64);
    size_t length = signature.size();
    // The digest argument is null because Ed25519 does its own hashing; it also needs the whole
    // text in one EVP_DigestSign call, not in pieces.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size()) != 1)
        throw std::runtime_error("cannot sign");
    signature.resize(length);
    return EncodeBase64(signature);
}

void TestSigningKey::SignRelease(SignedRelease& release) const
{
    std::string text;
    std::string detail;
    const ReleaseCheck form = CanonicalReleaseText(release, text, detail);
    // ASSERT_EQ returns from this function on failure, which is why it must be void; the caller
    // carries on with the signature unchanged. The text is taken from the release as it stands, so
    // fill in its fields before signing.
    ASSERT_EQ(form, ReleaseCheck::Passed) << detail;
    release.signature = Sign(text);
}

const TestSigningKey& BuildTestKey()
{
    // Loaded on the first call and shared afterwards; if loading throws, the next call tries
    // again.
    static const TestSigningKey key(BuildTestKeyFile());
    return key;
}

std::string BuildTestKeyFile()
{
    return TEST_RELEASE_KEY_FILE;
}

} // namespace TestSupport
