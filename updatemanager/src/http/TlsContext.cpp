#include "http/TlsContext.h"

#include <Poco/Net/NetSSL.h>
#include <mutex>

namespace Telvora {
namespace UpdateManager {
namespace {

std::mutex settingMutex;
std::string extraCaFile;

// OpenSSL is set up once for the process and torn down at its end.
struct SslLibrary
{
    SslLibrary() { Poco::Net::initializeSSL(); }
    ~SslLibrary() { Poco::Net::uninitializeSSL(); }
};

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
    return context;
}

} // namespace UpdateManager
} // namespace Telvora
