#pragma once
// The forward proxy a request goes through, chosen from the environment the way
// curl and wget do: "http_proxy" for http URLs, "https_proxy" for https URLs
// (the lower-case name first, then the upper-case one) and "no_proxy" for the
// hosts that are reached directly. When none of these variables is set, the
// system's proxy settings apply (see common/SystemProxy.h; on Windows the
// user's Internet Settings, elsewhere none).
#include <cstdint>
#include <string>

namespace Telvora {
namespace UpdateManager {

struct ProxyChoice
{
    bool useProxy = false;
    // False when the variable names a proxy that cannot be used (a scheme other
    // than http, no host): the request fails rather than silently going direct.
    bool usable = true;
    // Where the choice comes from: the environment variable that named the
    // proxy, or the system settings ("system proxy settings", ...).
    std::string variable;
    std::string url;       // as given; holds the password, so log it only through RedactUrl
    std::string host;
    uint16_t port = 0;
    std::string username;
    std::string password;
    // Why a request goes direct although a system proxy is set (its bypass
    // list, a script's answer); empty otherwise.
    std::string directReason;
};

// The proxy for a request with this URL scheme ("http" or "https") to `host`
// on `port` (the port only matters to an auto-config script).
ProxyChoice ProxyFor(const std::string& scheme, const std::string& host, uint16_t port = 0);

// Whether `host` is listed in a no_proxy value: "*" lists every host; an entry
// lists itself and its subdomains ("example.com" and ".example.com" both list
// "www.example.com"); a ":port" after an entry is ignored; case does not matter.
bool HostBypassesProxy(const std::string& host, const std::string& noProxy);

} // namespace UpdateManager
} // namespace Telvora
