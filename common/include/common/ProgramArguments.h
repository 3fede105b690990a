#pragma once
// The program's command-line arguments as UTF-8.
#include <string>
#include <vector>

namespace Telvora {

// The arguments after the program's name. POSIX: argv as it is. Windows: argv
// holds the ANSI code page's form, which loses what that code page lacks, so
// the command line is read as UTF-16 and split by the system's own rules;
// argc and argv are not used there. An argument without an exact UTF-8 form
// (an unpaired surrogate) is kept with U+FFFD in its place, which names no
// file the caller meant.
std::vector<std::string> ProgramArguments(int argc, char** argv);

} // namespace Telvora
