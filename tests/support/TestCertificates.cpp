/*
 * Makes a small certificate chain in three openssl runs: a self-signed CA, a server key with a
 * signing request, and the server certificate signed by that CA. Each run reads files left by the
 * one before, so the order is fixed. The returned paths are in the test's own form, while openssl
 * gets the same files in the host's form.
 */
#include "support/TestCertificates.h"

#include <stdexcept>

#include "support/HostPath.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace TestSupport {
namespace {

// The first argument is the openssl subcommand and is named in the error, so the list must not be
// empty. A non-zero exit code throws with the tool's error output, which stops the chain at the
// failed step.
void OpenSsl(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {"/usr/bin/openssl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProcessResult result = RunProcess(argv, {}, std::chrono::seconds(60));
    if (result.exitCode != 0)
        throw std::runtime_error("openssl " + arguments.front() + " failed: " + result.errors);
}

} // namespace

TestCertificates MakeTestCertificates(const boost::filesystem::path& folder, const std::string& subjectAltName)
{
    // openssl is a program of the host (under Wine too): it is given the host's paths.
    const std::string dir = HostPath(folder) + "/";
    TestCertificates files{folder / "ca.pem", folder / "server.pem", folder / "server.key"};
    const std::string caCertificate = HostPath(files.caCertificate);
    const std::string serverCertificate = HostPath(files.serverCertificate);
    const std::string serverKey = HostPath(files.serverKey);
    // Elliptic-curve keys: quick to make.
    OpenSsl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             dir + "ca.key", "-out", caCertificate, "-days", "2", "-subj", "/CN=Updater Test CA",
             "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    OpenSsl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", serverKey,
             "-out", dir + "server.csr", "-subj", "/CN=updater test server"});
    // The extensions are supplied at signing, because "x509 -req" does not by default copy them
    // from the request.
    WriteFile(folder / "server.ext", "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=" +
                                         subjectAltName + "\n");
    OpenSsl({"x509", "-req", "-in", dir + "server.csr", "-CA", caCertificate, "-CAkey", dir + "ca.key",
             "-CAcreateserial", "-out", serverCertificate, "-days", "2", "-extfile", dir + "server.ext"});
    return files;
}

} // namespace TestSupport
