#pragma once
// Standard output carries only the command's results (a table, JSON, progress)
// so that scripts can read it: the console lines that the libraries' log
// engines write are kept off it (their files still get everything).
#include <ostream>
#include <string>

namespace Telvora {
namespace Cli {

// Call once at start, before any library object exists.
void ReserveStandardOutput();

// The command's own output stream (standard output).
std::ostream& Out();

// `text` as it may reach a terminal: names, versions, URLs and paths come from
// the resources server, and their control characters are shown escaped
// ("\x1b") instead of moving the cursor or retitling the window.
std::string Shown(const std::string& text);

} // namespace Cli
} // namespace Telvora
