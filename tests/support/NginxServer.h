#pragma once
// A real nginx on 127.0.0.1 for HTTP tests: the project's one nginx configuration
// (scripts/lib/nginx.conf.in), a free port, all of its files in a temporary
// folder, stopped when the object goes away.
#include <boost/filesystem/path.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace TestSupport {

// Certificate chain and key for an HTTPS server (both PEM); empty for plain HTTP.
struct NginxTls
{
    boost::filesystem::path certificate;
    boost::filesystem::path key;
};

// What nginx's one configuration (scripts/lib/nginx.conf.in) is filled in with;
// every path as nginx, a host program, reads it.
struct NginxConfigValues
{
    std::string work; // nginx's own folder: pid, logs, temporary files
    std::string root; // served at "/"
    int port = 0;
    std::string accessLogFormat = "probe"; // "probe", "bench" or "combined"
    std::string certificate;               // HTTPS when set, with `certificateKey`
    std::string certificateKey;
    std::string serverConfig; // lines for the server block
};

// The configuration text, filled in as scripts/lib/nginx.sh's nginx_conf fills it.
std::string NginxConfig(const NginxConfigValues& values);

class NginxServer
{
public:
    // Serves `root` at "/" (made world-readable, since nginx started as root reads
    // as "nobody"). `extraConfig` goes into the server block: locations,
    // limit_rate, max_ranges, auth_basic... The path "/api/resources/" is already
    // a location of its own that answers with a JSON content type.
    explicit NginxServer(const boost::filesystem::path& root, const std::string& extraConfig = "",
                         const NginxTls& tls = {});
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    int Port() const { return port; }
    // "http://127.0.0.1:<port>" ("https://..." with TLS).
    std::string BaseUrl() const;
    // One line per request: connection number, request number on that connection,
    // request line, status, Range header ("-" when absent).
    //     7 2 "GET /file.bin HTTP/1.1" 206 "bytes=100-"
    std::string AccessLog() const;
    // nginx writes a line only after it sent the response, so a client may be
    // faster than the log: these wait (at most `limit`) for what they look for.
    bool AccessLogHas(const std::string& part, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
    std::vector<std::string> AccessLogLines(size_t atLeast,
                                            std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
    std::string ErrorLog() const;

private:
    bool StartOn(int candidatePort, const std::string& config);
    void Stop();

    TempDir work{"nginx-test"};
    boost::filesystem::path root;
    bool secure = false;
    int port = 0;
    ServerProcess process;
};

// Writes the resources server's answer for `sku` (the latest Windows release) so
// that `server root` serves it at /api/resources/soft/<sku>/windows/latest.
void WriteRelease(const boost::filesystem::path& root, const std::string& sku, const std::string& json);

// A free TCP port on 127.0.0.1 at the time of the call.
int FindFreePort();

} // namespace TestSupport
