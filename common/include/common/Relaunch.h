#pragma once
// Starting the product again once the updater has installed its new version.
#include <string>
#include <vector>

namespace Telvora {

// Starts the product as a new process that outlives the updater. `arguments` are
// the relaunch arguments as the caller gave them; the first one is the program's
// path, used as given (no search path; a bare name means the current folder).
// Returns false, with nothing started, when it cannot be started.
// POSIX: posix_spawn in a session of its own, with the arguments unchanged; returns
// true once the process exists, and the caller then ends at once with code 0.
// Windows: each argument one quoted word (RelaunchCommandLineWord), since the
// new process's command line is the arguments joined by blanks; on success this
// process ends with code 0 and the call does not return. A product that Windows
// would start through cmd.exe (StartsThroughCommandInterpreter) is refused.
// Either way the product inherits standard input, output and error only.
bool RelaunchProduct(const std::vector<std::string>& arguments);

// Whether Windows starts `path` through the command interpreter: a ".bat" or
// ".cmd" file, in any case of letters, also with the dots and blanks that
// Windows drops from the end of a name. cmd.exe reads the command line again
// by rules of its own ("&", "|", "%" and the quotes), which no quoting for
// programs protects against: RelaunchProduct starts no such product.
bool StartsThroughCommandInterpreter(const std::string& path);

// A double quote added in front unless the text begins with one, and at the end
// unless it ends with one; an empty text becomes two double quotes.
std::string QuoteRelaunchArgument(const std::string& argument);

// The argument as one word of a Windows command line: wrapped as above, with
// every double quote inside and the backslashes before it or before the closing
// quote escaped, so that the system's splitting gives back the text between the
// outer quotes (the argument itself unless it began or ended with a quote).
std::string RelaunchCommandLineWord(const std::string& argument);

// The path inside a quoted argument: one double quote removed from the front if
// it begins with one, then one from the end if it ends with one.
std::string UnquoteProgramPath(const std::string& quoted);

} // namespace Telvora
