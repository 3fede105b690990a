#include "http/UrlRedaction.h"

#include "http/Url.h"

namespace Telvora {
namespace UpdateManager {

std::string RedactUrl(const std::string& url)
{
    // The user information starts after "scheme://" (or at the start of a
    // scheme-less URL) and ends at an "@". A password written unencoded may
    // hold "/", "?", "#" or "@" (a proxy variable typed by hand), so when a ":"
    // comes before an "@" the authority cannot be cut at the first of those:
    // the last "@" of the whole URL is taken as the end of the user
    // information. No password byte is ever shown; the price is a URL with an
    // "@" in its path and a ":" before it, such as "http://host:8080/a@b",
    // which is shown as "http://***@b". Without a ":" there is no password,
    // and a user name alone ends at the first "@" before any "/", "?" or "#".
    const size_t start = HasScheme(url) ? url.find("://") + 3 : 0;
    size_t at = url.rfind('@');
    const size_t colon = url.find(':', start);
    if (at != std::string::npos && at >= start && (colon == std::string::npos || colon > at)) {
        at = url.find('@', start);
        if (url.find_first_of("/?#", start) < at)
            at = std::string::npos;
    }
    std::string shown = url;
    size_t rest = start;
    if (at != std::string::npos && at >= start) {
        shown = url.substr(0, start) + "***" + url.substr(at);
        rest = start + 3;
    }
    const size_t query = shown.find('?', rest);
    if (query != std::string::npos)
        shown = shown.substr(0, query) + "?***";
    return shown;
}

} // namespace UpdateManager
} // namespace Telvora
