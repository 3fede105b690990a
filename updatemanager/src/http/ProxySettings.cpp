#include "http/ProxySettings.h"

#include "common/EnvironmentText.h"
#include "common/Text.h"
#include "http/Url.h"

#include <Poco/Exception.h>
#include <Poco/String.h>
#include <Poco/URI.h>
#include <algorithm>

namespace Telvora {
namespace UpdateManager {
namespace {

// curl's default when a proxy URL names no port.
const uint16_t kDefaultProxyPort = 1080;

// The first of the names that is set and not empty.
bool ReadVariable(const std::string& lowerName, std::string& name, std::string& value)
{
    for (const std::string& candidate : {lowerName, Poco::toUpper(lowerName)}) {
        std::string text;
        if (GetEnvironmentText(candidate, text) && !text.empty()) {
            name = candidate;
            value = text;
            return true;
        }
    }
    return false;
}

std::string Trimmed(const std::string& text) { return Poco::trim(text); }

// A no_proxy entry or a host name reduced to what is compared: lower case, no
// IPv6 brackets, no port, no leading or trailing dot.
std::string Normalized(std::string name)
{
    name = Poco::toLower(Trimmed(name));
    if (!name.empty() && name.front() == '[') {
        const size_t close = name.find(']');
        name = close == std::string::npos ? name.substr(1) : name.substr(1, close - 1);
    } else if (std::count(name.begin(), name.end(), ':') == 1) {
        name = name.substr(0, name.find(':'));
    }
    while (!name.empty() && name.front() == '.')
        name.erase(0, 1);
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    return name;
}

} // namespace

bool HostBypassesProxy(const std::string& host, const std::string& noProxy)
{
    const std::string target = Normalized(host);
    for (const std::string& token : SplitTokens(noProxy, ", ")) {
        const std::string raw = Trimmed(token);
        if (raw == "*")
            return true;
        const std::string entry = Normalized(raw);
        if (entry.empty() || target.empty())
            continue;
        if (target == entry)
            return true;
        if (target.size() > entry.size() && target.compare(target.size() - entry.size(), entry.size(), entry) == 0 &&
            target[target.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

ProxyChoice ProxyFor(const std::string& scheme, const std::string& host)
{
    ProxyChoice choice;
    std::string value;
    if (!ReadVariable(Poco::toLower(scheme) + "_proxy", choice.variable, value))
        return choice;
    std::string noProxyName;
    std::string noProxy;
    if (ReadVariable("no_proxy", noProxyName, noProxy) && HostBypassesProxy(host, noProxy))
        return choice;

    choice.useProxy = true;
    choice.url = value;
    // "host:port" without a scheme is an http proxy, as for curl; any other
    // scheme is kept, to be refused below.
    const std::string withScheme = HasScheme(value) ? value : WithHttpScheme(value);
    // A proxy has no use for a path: an "@" there is a password's, and the host
    // and port the parser would find hold part of it (and would be shown in
    // connection errors).
    if (HasAtPastAuthority(withScheme)) {
        choice.usable = false;
        return choice;
    }
    try {
        const Poco::URI uri(withScheme);
        // Only plain http proxies: the connection to the proxy itself is not
        // encrypted (https URLs still are, through a CONNECT tunnel).
        if (Poco::toLower(uri.getScheme()) != "http" || uri.getHost().empty()) {
            choice.usable = false;
            return choice;
        }
        choice.host = uri.getHost();
        choice.port = uri.getSpecifiedPort() != 0 ? uri.getSpecifiedPort() : kDefaultProxyPort;
        // Percent-encoded as in curl ("p%40ss" for "p@ss"); split at the raw ":" first.
        const UserInfo credentials = SplitUserInfo(uri.getUserInfo());
        Poco::URI::decode(credentials.user, choice.username);
        Poco::URI::decode(credentials.password, choice.password);
    } catch (const Poco::Exception&) {
        choice.usable = false;
    }
    return choice;
}

} // namespace UpdateManager
} // namespace Telvora
