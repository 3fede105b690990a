#pragma once
// The parts of a URL that requests, downloads and proxy settings treat alike:
// the scheme a URL gets when it names none, and the credentials it carries.
#include <string>

namespace Telvora {
namespace UpdateManager {

// Whether `url` begins with a scheme and "://" ("http://", "HTTPS://",
// "socks5://"): a letter, then letters, digits, "+", "-" or ".".
bool HasScheme(const std::string& url);

// `url` as it is when it begins with "http:/" or "https:/" in any case, else
// with "http://" in front: a URL without a scheme is plain HTTP.
std::string WithHttpScheme(const std::string& url);

struct UserInfo
{
    std::string user;
    std::string password;
};

// Whether an "@" comes after the end the URI parser sees for the authority (the
// first "/", "?" or "#" after "scheme://"). In a proxy or server URL that is
// most likely a password written with one of those characters unencoded, which
// leaves the parser with the wrong host, port and path: "http://u:1/2@proxy".
bool HasAtPastAuthority(const std::string& url);

// The user information of a URI ("user:password") split at its first colon;
// without a colon all of it is the user name and the password is empty.
// Nothing is decoded.
UserInfo SplitUserInfo(const std::string& userInfo);

} // namespace UpdateManager
} // namespace Telvora
