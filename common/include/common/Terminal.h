#pragma once
// Whether the process's standard output is an interactive terminal (and not a
// pipe or a file), for programs that draw progress in place.

namespace Telvora {

bool IsStdoutTerminal();

} // namespace Telvora
