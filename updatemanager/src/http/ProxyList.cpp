#include "http/ProxyList.h"

#include "common/Text.h"

namespace Telvora {
namespace UpdateManager {
namespace {

// A bypass entry or a host reduced to what is compared: lower case, no
// scheme, no IPv6 brackets, no port.
std::string HostPart(std::string name)
{
    name = ToLowerAscii(name);
    const size_t schemeEnd = name.find("://");
    if (schemeEnd != std::string::npos)
        name.erase(0, schemeEnd + 3);
    if (!name.empty() && name.front() == '[') {
        const size_t close = name.find(']');
        return close == std::string::npos ? name.substr(1) : name.substr(1, close - 1);
    }
    // One colon is a port; more are an IPv6 address without brackets.
    const size_t colon = name.find(':');
    if (colon != std::string::npos && name.find(':', colon + 1) == std::string::npos)
        name.erase(colon);
    return name;
}

// `text` against `pattern`, where "*" matches any run of characters. The
// last "*" seen is where a mismatch resumes, so the work stays linear in
// practice and bounded by the product of the lengths.
bool WildcardMatch(const std::string& text, const std::string& pattern)
{
    size_t t = 0, p = 0;
    size_t starAt = std::string::npos, resumeAt = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (starAt != std::string::npos) {
            p = starAt + 1;
            t = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

std::string ProxyServerFor(const std::string& proxyList, const std::string& scheme)
{
    const std::string wanted = ToLowerAscii(scheme);
    std::string anyScheme;
    for (const std::string& entry : SplitTokens(proxyList, "; \t\r\n")) {
        // A script's fallback to a direct connection, where it is passed on.
        if (EqualsNoCase(entry, "DIRECT"))
            continue;
        const size_t equals = entry.find('=');
        if (equals == std::string::npos) {
            if (anyScheme.empty())
                anyScheme = entry;
            continue;
        }
        const std::string server = entry.substr(equals + 1);
        if (ToLowerAscii(entry.substr(0, equals)) == wanted && !server.empty())
            return server;
    }
    return anyScheme;
}

bool HostInBypassList(const std::string& host, const std::string& bypassList)
{
    const std::string target = HostPart(host);
    if (target.empty())
        return false;
    for (const std::string& entry : SplitTokens(bypassList, ";, \t\r\n")) {
        if (EqualsNoCase(entry, "<local>")) {
            if (target.find('.') == std::string::npos && target.find(':') == std::string::npos)
                return true;
            continue;
        }
        const std::string pattern = HostPart(entry);
        if (!pattern.empty() && WildcardMatch(target, pattern))
            return true;
    }
    return false;
}

} // namespace UpdateManager
} // namespace Telvora
