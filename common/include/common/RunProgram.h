#pragma once
// Starting another program and waiting for it to end (used to run installers).
#include <string>
#include <vector>

#include "common/SafeFile.h"

namespace Telvora {

// Runs `program` (a file path, never looked up in PATH and never given to a
// shell) with `arguments` after the program name, and waits for it to end.
// Returns the program's exit code, or -1 when it could not be started or did
// not exit normally (killed by a signal). Only 0 means success. On Windows a
// program whose manifest requires administrator rights is started elevated
// through the shell, which may ask the user; a refusal counts as a failed start.
// The program runs in `workingFolder` when one is given (else in ours): an
// installer run in its own folder loads nothing from wherever we happen to be.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& workingFolder = {});

// Runs the program that `file` holds open and that was checked through it,
// as RunProgram runs `program` (its path, which the program is told as its
// name). On POSIX the very file behind the handle is started (through
// /dev/fd/3, which a script's interpreter is given as the script's name), so
// a file put at the path after the check is never the one that runs. On
// Windows the handle, opened with SafeFile::Access::ReadToRun, keeps anyone
// from writing, renaming or deleting the file until it has started.
int RunOpenedProgram(const SafeFile& file, const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingFolder = {});

// `path` between double quotes, adding a quote only where one is missing at the
// start or the end. Windows rebuilds the child's command line from the argument
// vector by joining with spaces, so a program path with spaces must be quoted.
std::string QuoteProgramArgument(const std::string& path);

} // namespace Telvora
