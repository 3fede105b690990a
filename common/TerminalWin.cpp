/*
 * Asks the C runtime whether stdout's descriptor is a character device.
 */
#include "common/Terminal.h"

#include <io.h>
#include <stdio.h>

namespace Telvora {

bool IsStdoutTerminal() { return _isatty(_fileno(stdout)) != 0; }

} // namespace Telvora
