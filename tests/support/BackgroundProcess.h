#pragma once
// A program running while the test goes on, its output kept in files; killed
// (with whatever it started) on destruction if it is still running.
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace TestSupport {

class BackgroundProcess
{
public:
    BackgroundProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment);
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool Running() { return child.Running(); }
    // Waits at most `timeout`; returns false if it is still running then.
    bool Wait(std::chrono::milliseconds timeout) { return child.Wait(timeout); }
    void Signal(int signal) { child.Signal(signal); }

    // Valid once it has ended: exit code, or -1 after a signal.
    int ExitCode() const { return child.ExitCode(); }
    int TermSignal() const { return child.TermSignal(); }
    std::string Output() const;
    std::string Errors() const;

private:
    TempDir outputs{"background-process"};
    ChildProcess child;
};

} // namespace TestSupport
