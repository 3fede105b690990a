#pragma once
// A real forward proxy (Debian's tinyproxy) on 127.0.0.1 for proxy tests:
// generated config, free port, its log in a temporary folder, stopped when the
// object goes away.
#include <string>

#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace TestSupport {

class ForwardProxy
{
public:
    // With a user name, clients must authenticate ("Proxy-Authorization: Basic").
    explicit ForwardProxy(const std::string& user = "", const std::string& password = "");
    // Requests for names under ".invalid", which resolve nowhere, are passed on
    // as they came (absolute form) to the server on 127.0.0.1:`invalidNamesPort`;
    // nginx answers them from its root. So a client that reaches such a name
    // can only have gone through this proxy.
    static ForwardProxy ForInvalidNames(int invalidNamesPort);
    ~ForwardProxy();
    ForwardProxy(const ForwardProxy&) = delete;
    ForwardProxy& operator=(const ForwardProxy&) = delete;

    int Port() const { return port; }
    // "http://[user:password@]127.0.0.1:<port>", as a proxy variable holds it.
    std::string Url() const;
    // The proxy's log: one "Request (file descriptor N): GET http://... HTTP/1.1"
    // line per forwarded request, "... CONNECT 127.0.0.1:<port> HTTP/1.1" for tunnels.
    std::string Log() const;
    // Whether the log names a request whose line contains `part` (waits at most 5 s:
    // the proxy writes its log after reading the request).
    bool Forwarded(const std::string& part) const;

private:
    ForwardProxy(const std::string& user, const std::string& password, int invalidNamesPort);
    bool StartOn(int candidatePort);
    void Stop();

    TempDir work{"proxy-test"};
    std::string user;
    std::string password;
    int invalidNamesPort = 0;
    int port = 0;
    ServerProcess process;
};

} // namespace TestSupport
