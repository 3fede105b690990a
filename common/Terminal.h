#pragma once
// Whether the process's standard output or error is an interactive terminal
// (and not a pipe or a file), for programs that draw progress in place.

namespace Telvora {

bool IsStdoutTerminal();

} // namespace Telvora
