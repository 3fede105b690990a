/*
 * Runs a program with fork and exec. The constructor prepares arguments, environment and file
 * descriptors first, so that the child has only system calls left to make. Running() and Kill()
 * both collect the exit status and set `ended`, after which the process id is not used again,
 * since the system may give it to another process.
 */
#include "support/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

struct ChildProcess::Handle
{
    pid_t pid = -1;
};

namespace {

// Opens a redirection target before the fork: after it only async-signal-safe
// calls are allowed.
int OpenTarget(const std::string& path, bool append)
{
    if (path.empty())
        return open("/dev/null", O_WRONLY | O_CLOEXEC);
    return open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
}

} // namespace

ChildProcess::ChildProcess(const ChildOptions& options) : handle(std::make_unique<Handle>()), ownGroup(options.ownGroup)
{
    if (options.argv.empty())
        throw std::runtime_error("no program to start");
    // These pointers refer to the strings in `options`, which must stay unchanged until exec.
    std::vector<char*> args;
    for (const std::string& arg : options.argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // The environment is built here, not with setenv in the child (not async-signal-safe).
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : options.environment)
        merged[name] = value;
    std::vector<std::string> envText;
    for (const auto& [name, value] : merged)
        envText.push_back(name + "=" + value);
    // Pointers are taken once envText is complete; adding to it later could move the strings and
    // leave them dangling.
    std::vector<char*> env;
    for (std::string& entry : envText)
        env.push_back(&entry[0]);
    env.push_back(nullptr);

    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = OpenTarget(options.outputPath, options.appendOutput);
    // With equal paths both streams share one descriptor and so one file position; opening the
    // file twice would let them overwrite each other.
    const int err = options.errorPath == options.outputPath ? out : OpenTarget(options.errorPath, options.appendOutput);
    if (in < 0 || out < 0 || err < 0)
        throw std::runtime_error("cannot open the standard handles for " + options.argv[0]);
    const char* directory = options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();

    const pid_t pid = fork();
    if (pid == 0) {
        // The copies made by dup2 lose the close-on-exec flag, so 0, 1 and 2 stay open in the
        // program while the originals close.
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (options.ownGroup)
            setpgid(0, 0);
        if (directory != nullptr && chdir(directory) != 0)
            _exit(126);
        // execvpe searches the PATH of the test itself; a PATH in options.environment only reaches
        // the started program.
        if (options.searchPath)
            execvpe(args[0], args.data(), env.data());
        else
            execve(args[0], args.data(), env.data());
        _exit(127);
    }
    close(in);
    close(out);
    if (err != out)
        close(err);
    if (pid < 0)
        throw std::runtime_error("fork failed");
    handle->pid = pid;
}

ChildProcess::~ChildProcess()
{
    if (!ended)
        Kill();
}

bool ChildProcess::Running()
{
    if (ended)
        return false;
    int status = 0;
    const pid_t done = waitpid(handle->pid, &status, WNOHANG);
    // Zero means the child has not ended, and an interrupted call says nothing yet, so both count
    // as running. Any other failure counts as ended, with exitCode left at -1.
    if (done == 0 || (done < 0 && errno == EINTR))
        return true;
    ended = true;
    if (done == handle->pid && WIFEXITED(status))
        exitCode = WEXITSTATUS(status);
    else if (done == handle->pid && WIFSIGNALED(status))
        termSignal = WTERMSIG(status);
    return false;
}

bool ChildProcess::Waitable() const { return true; }

void ChildProcess::Terminate() { Signal(SIGTERM); }

void ChildProcess::Signal(int signal)
{
    if (!ended)
        kill(handle->pid, signal);
}

void ChildProcess::Kill()
{
    if (ended)
        return;
    // A negative id addresses the whole group. The child is also signalled by itself below,
    // because it may not have reached setpgid yet.
    if (ownGroup)
        kill(-handle->pid, SIGKILL);
    kill(handle->pid, SIGKILL);
    int status = 0;
    if (waitpid(handle->pid, &status, 0) == handle->pid) {
        if (WIFEXITED(status))
            exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            termSignal = WTERMSIG(status);
    }
    ended = true;
}

} // namespace TestSupport
