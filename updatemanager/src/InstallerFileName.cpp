/*
 * Cuts a file name out of a download URL and tests whether a name may be used on disk. The cut
 * itself refuses nothing: a URL ending in "/" gives an empty name, which only the test turns down.
 */
#include "InstallerFileName.h"

#include "common/FileNameRules.h"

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
    return !IsRefusedBySystem(name);
}

} // namespace UpdateManager
} // namespace Telvora
