#include "support/ForwardProxy.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "support/NginxServer.h"

namespace TestSupport {
namespace {

bool CanConnect(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return connected;
}

bool WaitForExit(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

ForwardProxy::ForwardProxy(const std::string& user, const std::string& password) : user(user), password(password)
{
    // A free port may be taken between the look-up and the proxy's bind: retry.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (StartOn(FindFreePort()))
            return;
    }
    throw std::runtime_error("tinyproxy did not start: " + ReadFile(work / "output.txt") + Log());
}

ForwardProxy::~ForwardProxy() { Stop(); }

bool ForwardProxy::StartOn(int candidatePort)
{
    port = candidatePort;
    const boost::filesystem::path config = work / "tinyproxy.conf";
    std::ostringstream c;
    c << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
      // Without a ConnectPort line tunnels go to any port (the HTTPS nginx is not on 443).
      << "LogFile \"" << (work / "proxy.log").string() << "\"\nLogLevel Connect\n";
    if (!user.empty())
        c << "BasicAuth " << user << " " << password << "\n";
    WriteFile(config, c.str());

    const std::string outputPath = (work / "output.txt").string();
    std::vector<std::string> argv = {"tinyproxy", "-d", "-c", config.string()};
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(&arg[0]);
    args.push_back(nullptr);

    pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (out >= 0 && in >= 0) {
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            execv("/usr/bin/tinyproxy", args.data());
            execvp("tinyproxy", args.data());
        }
        _exit(127);
    }
    // Ready once it accepts connections; give up when it exits or after 10 s.
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return false;
        }
        if (CanConnect(port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    return false;
}

void ForwardProxy::Stop()
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (!WaitForExit(pid, std::chrono::seconds(5))) {
        kill(pid, SIGKILL);
        WaitForExit(pid, std::chrono::seconds(5));
    }
    pid = -1;
}

std::string ForwardProxy::Url() const
{
    const std::string credentials = user.empty() ? "" : user + ":" + password + "@";
    return "http://" + credentials + "127.0.0.1:" + std::to_string(port);
}

std::string ForwardProxy::Log() const
{
    return boost::filesystem::exists(work / "proxy.log") ? ReadFile(work / "proxy.log") : std::string();
}

bool ForwardProxy::Forwarded(const std::string& part) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        std::istringstream lines(Log());
        std::string line;
        while (std::getline(lines, line)) {
            if (line.find("Request (") != std::string::npos && line.find(part) != std::string::npos)
                return true;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace TestSupport
