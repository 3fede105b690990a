/*
 * Splits the process's UTF-16 command line instead of using argv, and leaves out the program's
 * name.
 */
#include "common/ProgramArguments.h"

#include "common/TextConversion.h"

#include <windows.h>

#include <shellapi.h>

namespace Telvora {

std::vector<std::string> ProgramArguments(int, char**)
{
    std::vector<std::string> arguments;
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            arguments.push_back(Narrow(wide[i]));
        // CommandLineToArgvW returns one block, freed with one call.
        LocalFree(wide);
    }
    return arguments;
}

} // namespace Telvora
