/*
 * Runs nginx for a test out of a temporary folder. The constructor opens up the folders, picks a
 * port, fills in the configuration for it and has StartOn write the file and launch the process,
 * repeating with a new port on failure. The log readers then read what nginx wrote into that
 * folder, waiting where the log may lag behind the client. WriteRelease works on the served folder
 * alone and needs no server object.
 */
#include "support/NginxServer.h"
#include "support/HostPath.h"
#include "support/NginxConfText.h"
#include "support/LoopbackSocket.h"
#include "support/ServerProcess.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <ctime>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fs = boost::filesystem;

namespace TestSupport {
namespace {

// Mode 0755: on a folder the execute bits are what let other users reach the files inside.
const fs::perms kWorldReadableFolder = fs::owner_all | fs::group_read | fs::group_exe | fs::others_read | fs::others_exe;

void ReplaceAll(std::string& text, const std::string& name, const std::string& value)
{
    // The search resumes after the inserted value, so a value that contains `name` is not expanded
    // again. `name` must not be empty, or the loop would never end.
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
}

bool TakeMarker(std::string& line, const std::string& marker)
{
    // rfind with position 0 matches only at the start of the line; a line without the marker is
    // left unchanged.
    if (line.rfind(marker, 0) != 0)
        return false;
    line.erase(0, marker.size());
    return true;
}

std::string Config(const fs::path& work, const fs::path& root, int port, const NginxTls& tls,
                   const std::string& extraConfig)
{
    // nginx runs on the host: every path in its configuration is the host's.
    NginxConfigValues values;
    values.work = HostPath(work);
    values.root = HostPath(root);
    values.port = port;
    // Without a certificate both values stay empty, which is how NginxConfig recognises plain
    // HTTP.
    if (!tls.certificate.empty()) {
        values.certificate = HostPath(tls.certificate);
        values.certificateKey = HostPath(tls.key);
    }
    values.serverConfig = extraConfig;
    return NginxConfig(values);
}

} // namespace

std::string NginxConfig(const NginxConfigValues& values)
{
    // The same steps as nginx_conf in scripts/lib/nginx.sh, line by line.
    const bool secure = !values.certificate.empty();
    // Filled in this order on each line, so a value may itself hold a name that comes later in the
    // list. The server lines come last, and names inside them stay as written.
    const std::pair<const char*, std::string> fills[] = {
        {"@WORK@", values.work},
        {"@ROOT@", values.root},
        {"@PORT@", std::to_string(values.port)},
        {"@ACCESS_LOG_FORMAT@", values.accessLogFormat},
        {"@CERTIFICATE@", values.certificate},
        {"@CERTIFICATE_KEY@", values.certificateKey},
        {"@SERVER_CONFIG@", values.serverConfig},
    };
    std::istringstream lines(kNginxConfText);
    std::string config;
    for (std::string line; std::getline(lines, line);) {
        // Skips "@PLAIN@" lines when secure and "@TLS@" lines when not. A marked line that is kept
        // loses its marker, and an unmarked line is always kept.
        if (TakeMarker(line, "@PLAIN@") ? secure : TakeMarker(line, "@TLS@") && !secure)
            continue;
        for (const auto& [name, value] : fills)
            ReplaceAll(line, name, value);
        config += line + "\n";
    }
    return config;
}

// The listener is a temporary that ends with this expression, so the port is not reserved for the
// caller.
int FindFreePort() { return LoopbackSocket::Listen().Port(); }

NginxServer::NginxServer(const fs::path& servedRoot, const std::string& extraConfig, const NginxTls& tls)
    : root(fs::absolute(servedRoot)), secure(!tls.certificate.empty())
{
    fs::permissions(work.Path(), kWorldReadableFolder);
    fs::permissions(root, kWorldReadableFolder);
    // The port may be taken between the look-up and nginx's bind: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        int candidate = FindFreePort();
        // The port is part of the configuration text, so each attempt builds the text again;
        // `port` is set only once nginx has started.
        if (StartOn(candidate, Config(work.Path(), root, candidate, tls, extraConfig))) {
            port = candidate;
            return;
        }
    }
    throw std::runtime_error("nginx did not start:\n" + ErrorLog());
}

// Stops nginx before the members are destroyed, while its working folder still exists.
NginxServer::~NginxServer() { Stop(); }

bool NginxServer::StartOn(int candidatePort, const std::string& config)
{
    const fs::path configPath = work / "nginx.conf";
    WriteFile(configPath, config);
    const std::string prefix = HostPath(work.Path()) + "/";
    const std::string errorLogPath = HostPath(work / "error.log");
    // "-e" names the error log on the command line, so errors met before the configuration is read
    // also reach the file that ErrorLog() shows.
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
            // Each check reads the whole log again, so earlier lines must go or they would be
            // counted twice. If the limit passes, the caller gets the lines of the last check,
            // possibly fewer than `atLeast`.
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
    // Climbs from "windows" through the SKU folder, "soft" and "resources" to "api", and stops
    // before `root`, whose permissions are left to the server's constructor.
    for (fs::path p = folder; p != root && !p.empty(); p = p.parent_path())
        fs::permissions(p, kWorldReadableFolder);
    const fs::path answer = folder / "latest";
    boost::system::error_code error;
    // Must be read before WriteFile changes it. If the old time is 1000 and the clock also says
    // 1000, the new time is 1001; with no old file, 0 + 1 loses to the clock.
    const std::time_t previous = fs::exists(answer) ? fs::last_write_time(answer, error) : 0;
    WriteFile(answer, json);
    fs::permissions(answer, fs::owner_read | fs::owner_write | fs::group_read | fs::others_read);
    // Servers compare modification times to the second for conditional
    // requests: an answer replaced within the same second must still look new.
    fs::last_write_time(answer, std::max(std::time(nullptr), previous + 1));
}

} // namespace TestSupport
