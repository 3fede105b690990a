/*
 * Puts a program path in double quotes, adding each quote only where it is missing.
 */
#include "common/RunProgram.h"

namespace Telvora {

std::string QuoteProgramArgument(const std::string& path)
{
    std::string quoted;
    quoted.reserve(path.size() + 2);
    // An empty path becomes "".
    if (path.empty() || path.front() != '"')
        quoted.push_back('"');
    quoted += path;
    if (path.empty() || path.back() != '"')
        quoted.push_back('"');
    return quoted;
}

} // namespace Telvora
