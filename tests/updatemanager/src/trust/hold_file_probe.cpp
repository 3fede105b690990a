// Stands in, in the Windows end-to-end runs, for a virus scanner that opens a
// file as soon as it appears and keeps it for a while without sharing it:
//   hold_file_probe FILE MS MARKER
// waits (at most two minutes) until FILE exists and can be opened so, writes
// MARKER once it holds it, keeps it MS milliseconds and closes it. Share modes
// are Windows's own: elsewhere it does nothing and ends with 2.
#include <cstdlib>
#include <fstream>
#include <string>

#include <vector>

#include "common/ProgramArguments.h"

#ifdef _WIN32
#include <windows.h>

#include "common/win/WidePath.h"
#endif

int main(int argc, char* argv[])
{
    const std::vector<std::string> arguments = Telvora::ProgramArguments(argc, argv);
    if (arguments.size() != 3)
        return 1;
#ifdef _WIN32
    const std::wstring file = Telvora::WidePath(arguments[0]);
    HANDLE held = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 24000 && held == INVALID_HANDLE_VALUE; ++attempt) {
        held = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE)
            Sleep(5);
    }
    if (held == INVALID_HANDLE_VALUE)
        return 3;
    {
        std::ofstream marker(Telvora::WidePath(arguments[2]).c_str(), std::ios::binary);
        marker << "held";
    }
    Sleep(static_cast<DWORD>(std::strtoul(arguments[1].c_str(), nullptr, 10)));
    CloseHandle(held);
    return 0;
#else
    return 2;
#endif
}
