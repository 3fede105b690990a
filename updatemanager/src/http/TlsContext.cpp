#include "http/TlsContext.h"

#include <Poco/Net/NetSSL.h>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "UpdateManagerLog.h"
#include "common/SystemCertificates.h"

namespace Telvora {
namespace UpdateManager {
namespace {

std::mutex settingMutex;
std::string extraCaFile;

// OpenSSL is set up once for the process and torn down at its end.
struct SslLibrary
{
    SslLibrary()
    {
        // Settled before the initialisation below asks for the configuration.
        if (!Telvora::OpenSslMayReadConfiguration())
            OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
        Poco::Net::initializeSSL();
    }
    ~SslLibrary() { Poco::Net::uninitializeSSL(); }
};

// Adds the system's certificate authorities to a context's verification store
// (nothing on systems where OpenSSL's default paths already name them).
void AddSystemCertificates(SSL_CTX* context)
{
    const Telvora::SystemCertificates certificates = Telvora::LoadSystemCertificates();
    static std::once_flag reported;
    if (!certificates.problems.empty()) {
        std::call_once(reported, [&certificates] {
            for (const std::string& problem : certificates.problems)
                UM_LOG(internet, warning) << "Certificate store not read: " << problem;
        });
    }
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    for (const auto* list : {&certificates.anchors, &certificates.intermediates}) {
        for (const std::string& der : *list) {
            const unsigned char* data = reinterpret_cast<const unsigned char*>(der.data());
            X509* cert = d2i_X509(nullptr, &data, static_cast<long>(der.size()));
            // A certificate OpenSSL cannot read, or one the store holds already
            // (the user's ROOT store shows the machine's too), is passed over.
            if (cert)
                X509_STORE_add_cert(store, cert);
            X509_free(cert);
        }
    }
    // What was passed over leaves nothing for the next TLS call to find.
    ERR_clear_error();
}

} // namespace

void SetExtraCaFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(settingMutex);
    extraCaFile = path;
}

std::string GetExtraCaFile()
{
    std::lock_guard<std::mutex> lock(settingMutex);
    return extraCaFile;
}

Poco::Net::Context::Ptr MakeClientTlsContext()
{
    static SslLibrary library;
    Poco::Net::Context::Params params;
    params.caLocation = GetExtraCaFile();
    params.loadDefaultCAs = true;
    params.verificationMode = Poco::Net::Context::VERIFY_STRICT;
    Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, params);
    context->requireMinimumProtocol(Poco::Net::Context::PROTO_TLSV1_2);
    // Also checks the certificate's names against the host asked for.
    context->enableExtendedCertificateVerification(true);
    AddSystemCertificates(context->sslContext());
    return context;
}

} // namespace UpdateManager
} // namespace Telvora
