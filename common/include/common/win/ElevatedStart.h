#pragma once
// Windows only: starting a program through the shell with the "runas" verb, the
// way Windows asks for a program whose manifest requires administrator rights.
#include "common/win/ProcessStart.h"

#include <string>

// CreateProcess's refusal of a program that must run elevated; missing from
// the mingw-w64 headers.
#ifndef ERROR_ELEVATION_REQUIRED
#define ERROR_ELEVATION_REQUIRED 740L
#endif

namespace Telvora {

// Starts the program at `path` elevated, with `parameters` as the command line
// after the program name. Windows may ask the user for consent first; a refusal
// ends in ERROR_CANCELLED. An empty handle when no process was started; then
// `*error`, when given, holds the system's error code.
// It runs in `workingFolder` when one is given.
ProcessHandle StartElevated(const std::string& path, const std::string& parameters, DWORD* error = nullptr,
                            const std::string& workingFolder = {});

} // namespace Telvora
