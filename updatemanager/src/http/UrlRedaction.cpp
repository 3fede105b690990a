#include "http/UrlRedaction.h"

#include "http/Url.h"

namespace Telvora {
namespace UpdateManager {

std::string RedactUrl(const std::string& url)
{
    // The user information starts after "scheme://" (or at the start of a
    // scheme-less URL) and ends at an "@"; the user name ends at its first ":".
    // A password written unencoded may hold "/", "?", "#" or "@" (a proxy
    // variable typed by hand), so the authority cannot be cut at the first of
    // those: the last "@" of the whole URL is taken as the end of the user
    // information. No password byte is ever shown; the price is a URL with an
    // "@" in its path or query and a ":" before it, such as
    // "http://host:8080/a@b", which is shown as "http://host:***@b".
    const size_t start = HasScheme(url) ? url.find("://") + 3 : 0;
    const size_t at = url.rfind('@');
    if (at == std::string::npos || at < start)
        return url;
    const size_t colon = url.find(':', start);
    if (colon == std::string::npos || colon > at)
        return url;
    return url.substr(0, colon + 1) + "***" + url.substr(at);
}

} // namespace UpdateManager
} // namespace Telvora
