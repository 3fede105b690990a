#pragma once
// A private X server for GUI tests, and a program started in the background.
#include <chrono>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/TempDir.h"

namespace TestSupport {

// Starts Xvfb on a display number it picks itself (-displayfd), so parallel tests
// never collide; stops it on destruction. Throws when it does not come up in time.
class XvfbServer
{
public:
    explicit XvfbServer(const std::string& screen = "1024x768x24");
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", for DISPLAY.
    const std::string& Display() const { return display; }

private:
    pid_t pid = -1;
    std::string display;
};

// A child process running while the test goes on; killed (with its process
// group) on destruction if it is still running.
class BackgroundProcess
{
public:
    BackgroundProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool Running();
    // Waits at most `timeout`; returns false if it is still running then.
    bool Wait(std::chrono::milliseconds timeout);
    void Signal(int signal);

    // Valid once it has ended: exit code, or -1 after a signal.
    int ExitCode() const { return exitCode; }
    int TermSignal() const { return termSignal; }
    std::string Output() const;
    std::string Errors() const;

private:
    TempDir outputs{"background-process"};
    pid_t pid = -1;
    bool ended = false;
    int exitCode = -1;
    int termSignal = 0;
};

} // namespace TestSupport
