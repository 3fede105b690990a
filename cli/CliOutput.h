#pragma once
// Standard output carries only the command's results (a table, JSON, progress)
// so that scripts can read it: the console lines that the libraries' log
// engines write are kept off it (their files still get everything).
#include <ostream>

namespace Telvora {
namespace Cli {

// Call once at start, before any library object exists.
void ReserveStandardOutput();

// The command's own output stream (standard output).
std::ostream& Out();

} // namespace Cli
} // namespace Telvora
