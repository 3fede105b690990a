#include "support/NginxServer.h"
#include "support/HostPath.h"
#include "support/LoopbackSocket.h"
#include "support/ServerProcess.h"
#include "support/WaitUntil.h"

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fs = boost::filesystem;

namespace TestSupport {
namespace {

const fs::perms kWorldReadableFolder = fs::owner_all | fs::group_read | fs::group_exe | fs::others_read | fs::others_exe;

std::string Config(const fs::path& work, const fs::path& root, int port, const NginxTls& tls,
                   const std::string& extraConfig)
{
    // nginx runs on the host: every path in its configuration is the host's.
    const std::string w = HostPath(work);
    std::ostringstream c;
    // One process without a master, so that stopping it is a single signal and
    // nothing is left behind.
    c << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
      << "pid " << w << "/nginx.pid;\n"
      << "error_log " << w << "/error.log info;\n"
      << "events { worker_connections 64; }\n"
      << "http {\n"
      << "  log_format probe '$connection $connection_requests \"$request\" $status \"$http_range\"';\n"
      << "  access_log " << w << "/access.log probe;\n"
      << "  client_body_temp_path " << w << "/body;\n"
      << "  proxy_temp_path " << w << "/proxy;\n"
      << "  fastcgi_temp_path " << w << "/fastcgi;\n"
      << "  uwsgi_temp_path " << w << "/uwsgi;\n"
      << "  scgi_temp_path " << w << "/scgi;\n"
      << "  types { application/json json; text/plain txt; application/octet-stream bin exe; }\n"
      << "  default_type application/octet-stream;\n"
      << "  server {\n"
      << "    listen 127.0.0.1:" << port << (tls.certificate.empty() ? "" : " ssl") << ";\n"
      << "    server_name localhost;\n"
      << "    root " << HostPath(root) << ";\n";
    if (!tls.certificate.empty()) {
        c << "    ssl_certificate " << HostPath(tls.certificate) << ";\n"
          << "    ssl_certificate_key " << HostPath(tls.key) << ";\n";
    }
    // The release documents have no file name extension.
    c << "    location /api/resources/ { default_type application/json; }\n"
      << extraConfig << "\n"
      << "  }\n"
      << "}\n";
    return c.str();
}

} // namespace

int FindFreePort() { return LoopbackSocket::Listen().Port(); }

NginxServer::NginxServer(const fs::path& servedRoot, const std::string& extraConfig, const NginxTls& tls)
    : root(fs::absolute(servedRoot)), secure(!tls.certificate.empty())
{
    fs::permissions(work.Path(), kWorldReadableFolder);
    fs::permissions(root, kWorldReadableFolder);
    // The port may be taken between the look-up and nginx's bind: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        int candidate = FindFreePort();
        if (StartOn(candidate, Config(work.Path(), root, candidate, tls, extraConfig))) {
            port = candidate;
            return;
        }
    }
    throw std::runtime_error("nginx did not start:\n" + ErrorLog());
}

NginxServer::~NginxServer() { Stop(); }

bool NginxServer::StartOn(int candidatePort, const std::string& config)
{
    const fs::path configPath = work / "nginx.conf";
    WriteFile(configPath, config);
    const std::string prefix = HostPath(work.Path()) + "/";
    const std::string errorLogPath = HostPath(work / "error.log");
    return process.Start("/usr/sbin/nginx", {"-p", prefix, "-c", HostPath(configPath), "-e", errorLogPath},
                         (work / "nginx.out").string(), candidatePort, (work / "nginx.pid").string());
}

void NginxServer::Stop() { process.Stop(); }

std::string NginxServer::BaseUrl() const
{
    return std::string(secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(port);
}

std::string NginxServer::AccessLog() const { return ReadFile(work / "access.log"); }

bool NginxServer::AccessLogHas(const std::string& part, std::chrono::milliseconds limit) const
{
    return WaitUntil([&] { return AccessLog().find(part) != std::string::npos; }, limit);
}

std::vector<std::string> NginxServer::AccessLogLines(size_t atLeast, std::chrono::milliseconds limit) const
{
    std::vector<std::string> lines;
    WaitUntil(
        [&] {
            lines.clear();
            std::istringstream log(AccessLog());
            for (std::string line; std::getline(log, line);)
                lines.push_back(line);
            return lines.size() >= atLeast;
        },
        limit);
    return lines;
}

std::string NginxServer::ErrorLog() const
{
    return ReadFile(work / "error.log") + ReadFile(work / "nginx.out");
}

void WriteRelease(const fs::path& root, const std::string& sku, const std::string& json)
{
    const fs::path folder = root / "api" / "resources" / "soft" / sku / "windows";
    fs::create_directories(folder);
    for (fs::path p = folder; p != root && !p.empty(); p = p.parent_path())
        fs::permissions(p, kWorldReadableFolder);
    WriteFile(folder / "latest", json);
    fs::permissions(folder / "latest", fs::owner_read | fs::owner_write | fs::group_read | fs::others_read);
}

} // namespace TestSupport
