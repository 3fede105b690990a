#pragma once
// A server program that a test fixture runs in the foreground (nginx, tinyproxy):
// started without a shell with its output in a file, ready once it accepts
// connections on its loopback port, stopped with SIGTERM (then SIGKILL).
#include <string>
#include <sys/types.h>
#include <vector>

namespace TestSupport {

class ServerProcess
{
public:
    ServerProcess() = default;
    ~ServerProcess() { Stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Runs `program` (tried as an absolute path, then searched in PATH) with
    // `argv` (argv[0] included). True once 127.0.0.1:`port` accepts a connection;
    // false when the program exits first or does not listen within 10 s.
    bool Start(const std::string& program, std::vector<std::string> argv, const std::string& outputPath, int port);
    void Stop();

private:
    pid_t pid = -1;
};

// Whether something accepts TCP connections on 127.0.0.1:`port`.
bool CanConnect(int port);

} // namespace TestSupport
