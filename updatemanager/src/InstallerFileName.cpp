#include "InstallerFileName.h"

#include <algorithm>
#include <cctype>

namespace Telvora {
namespace UpdateManager {

std::string InstallerFileNameOf(const std::string& url)
{
    const size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    }
#ifdef _WIN32
    if (name.find(':') != std::string::npos)
        return false;
    // Device names are reserved whatever the extension ("NUL.exe" too).
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::toupper(c); });
    static const char* const reserved[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char* device : reserved) {
        if (stem == device)
            return false;
    }
    if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
        stem[3] >= '1' && stem[3] <= '9')
        return false;
    if (name.back() == '.' || name.back() == ' ')
        return false;
#endif
    return true;
}

} // namespace UpdateManager
} // namespace Telvora
