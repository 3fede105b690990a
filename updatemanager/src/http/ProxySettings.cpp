#include "http/ProxySettings.h"

#include "UpdateManagerLog.h"
#include "common/EnvironmentText.h"
#include "common/SystemProxy.h"
#include "common/Text.h"
#include "http/ProxyList.h"
#include "http/Url.h"
#include "http/UrlRedaction.h"

#include <Poco/Exception.h>
#include <Poco/String.h>
#include <Poco/URI.h>
#include <algorithm>
#include <atomic>

namespace Telvora {
namespace UpdateManager {
namespace {

// curl's default when a proxy URL names no port.
const uint16_t kDefaultProxyPort = 1080;
// WinHTTP's default when the system settings name a proxy without a port.
const uint16_t kDefaultSystemProxyPort = 80;

// The first of the names that is set and not empty.
bool ReadVariable(const std::string& lowerName, std::string& name, std::string& value)
{
    for (const std::string& candidate : {lowerName, ToUpperAscii(lowerName)}) {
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
    name = ToLowerAscii(Trimmed(name));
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

namespace {

// Fills in the proxy that `value` names ("[http://][user:password@]host[:port]").
void ReadProxyUrl(const std::string& value, uint16_t defaultPort, ProxyChoice& choice)
{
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
        return;
    }
    try {
        const Poco::URI uri(withScheme);
        // Only plain http proxies: the connection to the proxy itself is not
        // encrypted (https URLs still are, through a CONNECT tunnel).
        if (ToLowerAscii(uri.getScheme()) != "http" || uri.getHost().empty()) {
            choice.usable = false;
            return;
        }
        choice.host = uri.getHost();
        choice.port = uri.getSpecifiedPort() != 0 ? uri.getSpecifiedPort() : defaultPort;
        // Percent-encoded as in curl ("p%40ss" for "p@ss"); split at the raw ":" first.
        const UserInfo credentials = SplitUserInfo(uri.getUserInfo());
        Poco::URI::decode(credentials.user, choice.username);
        Poco::URI::decode(credentials.password, choice.password);
    } catch (const Poco::Exception&) {
        choice.usable = false;
    }
}

const char* SourceName(SystemProxySource source)
{
    switch (source) {
    case SystemProxySource::Manual:
        return "system proxy settings";
    case SystemProxySource::AutoConfig:
        return "system auto-config script";
    case SystemProxySource::AutoDetect:
        return "system proxy auto-detection";
    case SystemProxySource::None:
        break;
    }
    return "system settings";
}

ProxyChoice SystemProxyChoice(const std::string& scheme, const std::string& host, uint16_t port)
{
    // The script sees the server only: no path, no credentials.
    const bool ipv6 = host.find(':') != std::string::npos;
    std::string url = scheme + "://" + (ipv6 ? "[" + host + "]" : host);
    if (port != 0)
        url += ":" + std::to_string(port);
    const SystemProxy system = SystemProxyFor(url + "/");

    if (!system.automaticFailure.empty()) {
        // Every request meets the same failure: once is enough in the log.
        static std::atomic<bool> reported{false};
        if (!reported.exchange(true)) {
            const std::string fallback =
                system.source == SystemProxySource::Manual ? "the manual proxy settings" : "no proxy";
            // Detection is on by default and mostly finds nothing; a script
            // the user named that does not work is worth a warning.
            if (system.autoConfigUrl.empty())
                UM_LOG(internet, info) << "No proxy found by the system's proxy auto-detection ("
                                       << system.automaticFailure << "); using " << fallback;
            else
                UM_LOG(internet, warning) << "The system's proxy auto-config script " << RedactUrl(system.autoConfigUrl)
                                          << " failed (" << system.automaticFailure << "); using " << fallback;
        }
    }

    ProxyChoice choice;
    choice.variable = SourceName(system.source);
    if (system.source == SystemProxySource::None)
        return choice;
    if (system.proxy.empty()) {
        choice.directReason = "the " + choice.variable + " answers DIRECT for " + host;
        return choice;
    }
    if (HostInBypassList(host, system.bypass)) {
        choice.directReason = host + " is in the bypass list of the " + choice.variable;
        return choice;
    }
    const std::string server = ProxyServerFor(system.proxy, scheme);
    if (server.empty()) {
        choice.directReason = "no proxy for " + scheme + " URLs in the " + choice.variable;
        return choice;
    }
    ReadProxyUrl(server, kDefaultSystemProxyPort, choice);
    return choice;
}

} // namespace

ProxyChoice ProxyFor(const std::string& scheme, const std::string& host, uint16_t port)
{
    ProxyChoice choice;
    std::string value;
    std::string noProxyName;
    std::string noProxy;
    const bool proxyVariable = ReadVariable(ToLowerAscii(scheme) + "_proxy", choice.variable, value);
    const bool noProxyVariable = ReadVariable("no_proxy", noProxyName, noProxy);
    // Any of the variables set means the user chose them for this program:
    // then they decide alone, and the system settings are not consulted.
    std::string otherName;
    std::string otherValue;
    const bool anyVariable = proxyVariable || noProxyVariable || ReadVariable("http_proxy", otherName, otherValue) ||
                             ReadVariable("https_proxy", otherName, otherValue);
    if (!anyVariable)
        return SystemProxyChoice(scheme, host, port);
    if (!proxyVariable)
        return choice;
    if (noProxyVariable && HostBypassesProxy(host, noProxy))
        return choice;
    ReadProxyUrl(value, kDefaultProxyPort, choice);
    return choice;
}

} // namespace UpdateManager
} // namespace Telvora
