/*
 * Writes a tinyproxy configuration into a temporary folder, starts the program on a free port and
 * later reads its log to tell which requests went through it. All constructors end in the private
 * one, which tries StartOn() with up to five ports. User name and upstream port are optional: an
 * empty name or a zero port leaves its line out of the configuration.
 */
#include "support/ForwardProxy.h"

#include <cerrno>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "support/HostPath.h"
#include "support/NginxServer.h"
#include "support/WaitUntil.h"

namespace TestSupport {
ForwardProxy::ForwardProxy(const std::string& user, const std::string& password) : ForwardProxy(user, password, 0) {}

ForwardProxy ForwardProxy::ForInvalidNames(int invalidNamesPort) { return ForwardProxy("", "", invalidNamesPort); }

ForwardProxy::ForwardProxy(const std::string& user, const std::string& password, int invalidNamesPort)
    : user(user), password(password), invalidNamesPort(invalidNamesPort)
{
    // A free port may be taken between the look-up and the proxy's bind: retry.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (StartOn(FindFreePort()))
            return;
    }
    // The program's own output and its log go into the message, since the temporary folder goes
    // away with this object.
    throw std::runtime_error("tinyproxy did not start: " + ReadFile(work / "output.txt") + Log());
}

ForwardProxy::~ForwardProxy() { Stop(); }

bool ForwardProxy::StartOn(int candidatePort)
{
    // Url() and the configuration both use this, so each attempt sets it and writes the file anew.
    port = candidatePort;
    const boost::filesystem::path config = work / "tinyproxy.conf";
    std::ostringstream c;
    c << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
      // Without a ConnectPort line tunnels go to any port (the HTTPS nginx is not on 443).
      << "LogFile \"" << HostPath(work / "proxy.log") << "\"\nLogLevel Connect\n"
      << "PidFile \"" << HostPath(work / "proxy.pid") << "\"\n";
    if (!user.empty())
        c << "BasicAuth " << user << " " << password << "\n";
    if (invalidNamesPort != 0)
        c << "Upstream http 127.0.0.1:" << invalidNamesPort << " \".invalid\"\n";
    WriteFile(config, c.str());

    // The -d option keeps tinyproxy in the foreground, so the started process is the proxy itself
    // and not a parent that exits.
    return process.Start("/usr/bin/tinyproxy", {"-d", "-c", HostPath(config)}, (work / "output.txt").string(), port,
                         (work / "proxy.pid").string());
}

void ForwardProxy::Stop() { process.Stop(); }

std::string ForwardProxy::Url() const
{
    // Put in unescaped, so neither part may hold characters with a meaning in a URL, such as @ or
    // /.
    const std::string credentials = user.empty() ? "" : user + ":" + password + "@";
    return "http://" + credentials + "127.0.0.1:" + std::to_string(port);
}

std::string ForwardProxy::Log() const
{
    // Empty until the proxy has created its log.
    return boost::filesystem::exists(work / "proxy.log") ? ReadFile(work / "proxy.log") : std::string();
}

bool ForwardProxy::Forwarded(const std::string& part) const
{
    // Each poll reads the whole log again. Both texts must be on the same line, so a mention of
    // the name in another kind of entry does not count.
    return WaitUntil(
        [&] {
            std::istringstream lines(Log());
            for (std::string line; std::getline(lines, line);) {
                if (line.find("Request (") != std::string::npos && line.find(part) != std::string::npos)
                    return true;
            }
            return false;
        },
        std::chrono::seconds(5), std::chrono::milliseconds(20));
}

} // namespace TestSupport
