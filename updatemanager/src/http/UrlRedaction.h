#pragma once
#include <string>

namespace Telvora {
namespace UpdateManager {

// A URL as it may be written to a log: the whole user information (a user
// name can be a token as well as a password can be a secret) is replaced by
// "***" ("http://***@host/path"), even a password that holds "/", "?", "#"
// or "@" unencoded, and so is the query ("/path?***"), which often carries a
// token. Everything else is kept, but for the part of a path before an "@" in
// it when a ":" comes earlier: that could be a password too.
std::string RedactUrl(const std::string& url);

} // namespace UpdateManager
} // namespace Telvora
