#pragma once
// The certificate authorities the operating system trusts, for a TLS client
// that does its own verification.
#include <string>
#include <vector>

namespace Telvora {

struct SystemCertificates
{
    // DER-encoded certificates. `anchors` are trusted to issue server
    // certificates; `intermediates` only help to build a chain up to one of them.
    std::vector<std::string> anchors;
    std::vector<std::string> intermediates;
    // Stores that could not be opened, each with the system's reason.
    std::vector<std::string> problems;
};

// Windows: the "ROOT" stores of the machine and of the current user (which is
// where administrators, group policy and enterprise tools put the CAs a company
// trusts) as anchors, and their "CA" stores as intermediates. POSIX: nothing,
// since the system's bundle is the one OpenSSL reads from its default paths.
SystemCertificates LoadSystemCertificates();

// Whether OpenSSL may read its configuration file. POSIX: yes, the system's
// (/etc/ssl/openssl.cnf) is the administrator's. Windows: no, there is no
// system-wide one; a file named by OPENSSL_CONF or found in a folder of
// OpenSSL's could only have been put there by someone else, and could load a
// library into the process.
bool OpenSslMayReadConfiguration();

} // namespace Telvora
