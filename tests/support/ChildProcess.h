#pragma once
// The one way test code starts another program: no shell, the standard handles
// redirected to files, extra environment variables, optionally its own process
// group (a job on Windows) so that whatever it starts goes with it.
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

struct ChildOptions
{
    // argv[0] is the program: an absolute path, or a name searched in PATH when
    // `searchPath` is set.
    std::vector<std::string> argv;
    bool searchPath = false;
    // Added to (or replacing entries of) the test's own environment.
    std::map<std::string, std::string> environment;
    std::string workingDirectory;
    // Standard output and error go to these files (the null device when empty;
    // both to one file when the paths are equal). Standard input is the null device.
    std::string outputPath;
    std::string errorPath;
    bool appendOutput = false;
    // The child leads a group of its own, killed with it.
    bool ownGroup = false;
};

class ChildProcess
{
public:
    // Throws std::runtime_error when the program cannot be started at all. On
    // POSIX a program that does not exist shows as exit code 127 instead.
    explicit ChildProcess(const ChildOptions& options);
    // Kills a child that is still running (with its group) and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False for a program of the host that Wine starts: Wine gives no handle for
    // it, so it runs under the host's shell, which reports its exit status through
    // a file; it can be waited for, but only killed outright (no other signal).
    bool Waitable() const;
    bool Running();
    // Waits at most `limit`; false when it is still running then.
    bool Wait(std::chrono::milliseconds limit);
    // Asks it to stop (SIGTERM; ends it at once where there are no signals).
    void Terminate();
    // Sends a POSIX signal; where there are none, any signal ends the child.
    void Signal(int signal);
    // Ends it (and its group) at once and reaps it.
    void Kill();

    // Valid once it has ended: the exit code (-1 after a signal), the signal.
    int ExitCode() const { return exitCode; }
    int TermSignal() const { return termSignal; }

private:
    struct Handle;
    std::unique_ptr<Handle> handle;
    bool ownGroup = false;
    bool ended = false;
    int exitCode = -1;
    int termSignal = 0;
};

} // namespace TestSupport
