/*
 * Tells whether Windows would refuse or reinterpret a file name: one with a colon, a device name,
 * or a dot or space at its end.
 */
#include "common/FileNameRules.h"

#include <algorithm>
#include <cctype>

namespace Telvora {

bool IsRefusedBySystem(const std::string& name)
{
    if (name.find(':') != std::string::npos)
        return true;
    // Device names are reserved whatever the extension ("NUL.exe" too).
    std::string stem = name.substr(0, name.find('.'));
    // Spaces before the extension do not count: "nul .txt" gives the stem "nul", which becomes
    // "NUL" below.
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::toupper(c); });
    static const char* const reserved[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char* device : reserved) {
        if (stem == device)
            return true;
    }
    // Only a single digit from 1 to 9 makes a port name, so "COM1.txt" is refused and "COM10"
    // passes.
    if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
        stem[3] >= '1' && stem[3] <= '9')
        return true;
    return !name.empty() && (name.back() == '.' || name.back() == ' ');
}

} // namespace Telvora
