#pragma once
// A server program of the build machine that a test fixture runs in the
// foreground (nginx, tinyproxy): started without a shell with its output in a
// file, ready once it accepts connections on its loopback port, stopped with
// SIGTERM (then SIGKILL). Under Wine it runs on the host, where Wine gives no
// handle for it: it is then stopped through the process id it writes to its pid file.
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace TestSupport {

class ServerProcess
{
public:
    ServerProcess() = default;
    ~ServerProcess() { Stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Runs `program` (an absolute path of the host, else searched in PATH) with
    // `arguments` (argv[0] left out). True once 127.0.0.1:`port` accepts a
    // connection; false when the program exits first or does not listen within 10 s.
    // `pidFile` is where the server writes its process id.
    bool Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& outputPath,
               int port, const std::string& pidFile);
    void Stop();

private:
    void StopThroughPidFile();

    std::unique_ptr<ChildProcess> child;
    std::string pidFile;
    int port = 0;
};

// Whether something accepts TCP connections on 127.0.0.1:`port`.
bool CanConnect(int port);

} // namespace TestSupport
