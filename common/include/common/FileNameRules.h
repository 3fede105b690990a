#pragma once
// What the file system refuses, or takes for something else, in a plain file
// name beyond the separators and control characters every platform refuses.
#include <string>

namespace Telvora {

// Windows: a name holding ":" (a stream or a drive), one of the reserved
// device names whatever its extension ("NUL", "com1.exe", "CON "), or a name
// ending in "." or " ", which the system would silently cut. POSIX: none.
bool IsRefusedBySystem(const std::string& name);

} // namespace Telvora
