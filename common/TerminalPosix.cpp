/*
 * Reports whether standard output's descriptor is a terminal, using isatty.
 */
#include "common/Terminal.h"

#include <unistd.h>

namespace Telvora {

bool IsStdoutTerminal() { return isatty(STDOUT_FILENO) == 1; }

} // namespace Telvora
