#pragma once
// Windows only: the two ways RunProgram can start a program, passed in so that
// a test can make either of them fail with a chosen error.
#include "common/win/ProcessStart.h"

#include <functional>
#include <string>
#include <vector>

namespace Telvora {

struct ProgramStarters
{
    // Starts `path` with `commandLine`: the quoted program path, then the
    // arguments. On failure: an empty handle and the error code in `error`.
    std::function<ProcessHandle(const std::string& path, const std::string& commandLine, DWORD& error)> start;
    // Starts `path` elevated with `parameters`: the arguments alone. On
    // failure: an empty handle and the error code in `error`.
    std::function<ProcessHandle(const std::string& path, const std::string& parameters, DWORD& error)> startElevated;
};

// StartProcess and StartElevated, in `workingFolder` when one is given.
ProgramStarters SystemStarters(const std::string& workingFolder = {});

// RunProgram with the given starters. A program that Windows will start only
// elevated (ERROR_ELEVATION_REQUIRED) is started again elevated with the same
// arguments; any other failure, or a failed elevated start, gives -1.
int RunProgramWith(const ProgramStarters& starters, const std::string& program,
                   const std::vector<std::string>& arguments);

} // namespace Telvora
