/*
 * Start launches a server as a child process and polls its loopback port until a connection
 * succeeds. Stop ends it through the child when that can be waited for, and otherwise through the
 * pid file. The child pointer links the two: while it is empty Stop returns at once, so calling it
 * repeatedly, or after a failed Start, does nothing.
 */
#include "support/ServerProcess.h"

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <thread>

#include "support/HostPath.h"
#include "support/LoopbackSocket.h"
#include "support/TempDir.h"

namespace TestSupport {

bool CanConnect(int port) { return LoopbackSocket::Connect(port).Valid(); }

bool ServerProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& outputPath, int port, const std::string& pidFile)
{
    // An earlier server must go before child, port and pidFile are overwritten, because stopping
    // it needs the old values.
    Stop();
    ChildOptions options;
    const std::string hostProgram = HostProgram(program);
    options.searchPath = !boost::filesystem::exists(hostProgram);
    // A missing "/usr/sbin/nginx" is looked up as "nginx"; without a slash, npos + 1 is 0 and the
    // whole name is kept.
    options.argv.push_back(options.searchPath ? program.substr(program.rfind('/') + 1) : hostProgram);
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.outputPath = outputPath;
    options.errorPath = outputPath;
    options.appendOutput = true;
    child = std::make_unique<ChildProcess>(options);
    this->pidFile = pidFile;
    this->port = port;

    for (int i = 0; i < 500; ++i) {
        if (!child->Running()) {
            child.reset();
            return false;
        }
        if (CanConnect(port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    return false;
}

void ServerProcess::Stop()
{
    if (!child)
        return;
    if (child->Waitable()) {
        child->Terminate();
        if (!child->Wait(std::chrono::seconds(5)))
            child->Kill();
    } else {
        StopThroughPidFile();
    }
    child.reset();
}

void ServerProcess::StopThroughPidFile()
{
    // The server may still be writing its pid file right after it began to listen.
    std::string pid;
    for (int i = 0; i < 250 && pid.empty(); ++i) {
        pid = ReadFile(pidFile);
        // Keeps only the leading digits, so "1234\n" gives "1234" and an empty or missing file
        // gives another round.
        pid = pid.substr(0, pid.find_first_not_of("0123456789"));
        if (pid.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (pid.empty())
        return;
    ChildOptions options;
    options.argv = {HostProgram("/bin/kill"), "-TERM", pid};
    ChildProcess stop(options);
    // Gone once the port is closed and the pid file removed (at most 10 s).
    for (int i = 0; i < 500 && (CanConnect(port) || boost::filesystem::exists(pidFile)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace TestSupport
