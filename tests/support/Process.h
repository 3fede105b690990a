#pragma once
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace TestSupport {

struct ProcessResult
{
    int exitCode = -1;   // exit status, or -1 when the child did not exit normally
    int signal = 0;      // terminating signal, if any
    bool timedOut = false;
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Runs a program (no shell) with extra environment variables, waits for it at
// most `timeout` (then kills it) and returns its exit code and output.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& environment = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(60),
                         const std::string& workingDirectory = "");

} // namespace TestSupport
