#pragma once
// The proxy and bypass lists of the Windows Internet Settings, in the forms
// WinHTTP hands them out. Plain text in, plain answers out: the same rules on
// every platform.
#include <string>

namespace Telvora {
namespace UpdateManager {

// The proxy server a proxy list names for URLs of `scheme` ("http", "https"):
// entries are separated by ';' or white space; "scheme=server" names the
// server for that scheme only, a bare "server" is for every scheme, and an
// entry for the scheme itself wins over a bare one. The server comes back as
// written ("host:port", "http://host:port", "socks=..." entries never); empty
// when no entry is for the scheme. "DIRECT" entries name no server.
std::string ProxyServerFor(const std::string& proxyList, const std::string& scheme);

// Whether `host` is in a bypass list: entries separated by ';' (or ',' or
// white space); "<local>" stands for every host name without a dot; "*" in an
// entry stands for any run of characters ("*.example.com", "192.168.*"); any
// other entry is the host itself. A "scheme://" before an entry and a ":port"
// after it are ignored; case does not matter.
bool HostInBypassList(const std::string& host, const std::string& bypassList);

} // namespace UpdateManager
} // namespace Telvora
