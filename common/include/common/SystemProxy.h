#pragma once
// The proxy settings the user made in the operating system for one URL. On
// Windows these are the Internet Settings (a manual proxy with its bypass list,
// an auto-config script, automatic detection), read through WinHTTP; POSIX
// systems have no such per-user setting that every program shares, so there
// the answer is always "no system proxy".
#include <string>

namespace Telvora {

enum class SystemProxySource
{
    None,       // no system proxy: requests go direct
    Manual,     // the proxy and bypass list typed into the settings
    AutoConfig, // the auto-config script at `autoConfigUrl`
    AutoDetect, // a script found by automatic detection (WPAD)
};

struct SystemProxy
{
    SystemProxySource source = SystemProxySource::None;
    // A proxy list as WinHTTP gives it: "host:port", "http=host:port;https=host:port",
    // entries separated by ';' or white space. Empty: direct.
    std::string proxy;
    // Hosts reached directly, ';'-separated: names, "*" wildcards, "<local>".
    std::string bypass;
    std::string autoConfigUrl;
    // Set when the auto-config script or the detection failed: why. The
    // answer then falls back to the manual proxy, if any, else to direct.
    std::string automaticFailure;
};

// The system proxy for a request to `url` ("scheme://host:port/"). Automatic
// detection that failed once is not tried again in this process: it can take
// seconds where there is nothing to find.
SystemProxy SystemProxyFor(const std::string& url);

} // namespace Telvora
