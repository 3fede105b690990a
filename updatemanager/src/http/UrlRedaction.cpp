#include "http/UrlRedaction.h"

namespace Telvora {
namespace UpdateManager {

std::string RedactUrl(const std::string& url)
{
    // The authority starts after "scheme://" (or at the start of a scheme-less
    // URL) and ends at the first "/", "?" or "#".
    size_t start = url.find("://");
    start = (start == std::string::npos) ? 0 : start + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos)
        end = url.size();
    // The last "@" of the authority ends the user information.
    size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < start)
        return url;
    size_t colon = url.find(':', start);
    if (colon == std::string::npos || colon > at)
        return url;
    return url.substr(0, colon + 1) + "***" + url.substr(at);
}

} // namespace UpdateManager
} // namespace Telvora
