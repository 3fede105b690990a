#pragma once
#include <string>

namespace Telvora {
namespace UpdateManager {

// A URL as it may be written to a log: a password in the user information is
// replaced by "***" ("http://user:***@host/path"), even one that holds "/",
// "?", "#" or "@" unencoded. Everything else is kept, but for the part of a
// path or query before an "@" in it when a ":" comes earlier: that could be
// a password too.
std::string RedactUrl(const std::string& url);

} // namespace UpdateManager
} // namespace Telvora
