/*
 * Returns the arguments after the program's name, or none when argc is 0.
 */
#include "common/ProgramArguments.h"

namespace Telvora {

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    if (argc < 1 || argv == nullptr)
        return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

} // namespace Telvora
