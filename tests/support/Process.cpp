/*
 * Runs a child process to its end or its time limit and returns how it ended and what it printed.
 * Output goes to files in a temporary folder, so a child that prints a lot cannot stall on a full
 * pipe.
 */
#include "support/Process.h"

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace TestSupport {

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                         std::chrono::milliseconds timeout, const std::string& workingDirectory)
{
    TempDir outputs("process-output");
    ChildOptions options;
    options.argv = argv;
    options.environment = environment;
    options.workingDirectory = workingDirectory;
    options.outputPath = (outputs / "stdout").string();
    options.errorPath = (outputs / "stderr").string();
    options.ownGroup = true;

    ProcessResult result;
    {
        ChildProcess child(options);
        // After a timeout the status and any output written so far are still collected.
        if (!child.Wait(timeout)) {
            result.timedOut = true;
            child.Kill();
        }
        result.exitCode = child.ExitCode();
        result.signal = child.TermSignal();
    }
    result.output = ReadFile(options.outputPath);
    result.errors = ReadFile(options.errorPath);
    return result;
}

} // namespace TestSupport
