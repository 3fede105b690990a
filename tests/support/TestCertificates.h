#pragma once
// Throw-away certificates for HTTPS tests, made with the openssl tool: a CA and
// a server certificate it signed.
#include <boost/filesystem/path.hpp>
#include <string>

namespace TestSupport {

struct TestCertificates
{
    boost::filesystem::path caCertificate;     // PEM, to be trusted by the client
    boost::filesystem::path serverCertificate; // PEM, signed by the CA
    boost::filesystem::path serverKey;         // PEM, unencrypted
};

// Writes the files into `folder`. `subjectAltName` names the server, for example
// "IP:127.0.0.1,DNS:localhost". Throws when openssl fails.
TestCertificates MakeTestCertificates(const boost::filesystem::path& folder, const std::string& subjectAltName);

} // namespace TestSupport
