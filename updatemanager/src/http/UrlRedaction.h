#pragma once
#include <string>

namespace Telvora {
namespace UpdateManager {

// A URL as it may be written to a log: a password in the user information is
// replaced by "***" ("http://user:***@host/path"). Everything else is kept.
std::string RedactUrl(const std::string& url);

} // namespace UpdateManager
} // namespace Telvora
