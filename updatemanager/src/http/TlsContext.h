#pragma once
// TLS settings of the HTTP client: server certificates are verified against the
// system's trusted authorities and, optionally, one extra CA file.
#include <Poco/Net/Context.h>
#include <string>

namespace Telvora {
namespace UpdateManager {

// Process-wide; empty for the system's authorities alone.
void SetExtraCaFile(const std::string& path);
std::string GetExtraCaFile();

// A client context that refuses servers whose certificate chain or host name
// does not verify.
Poco::Net::Context::Ptr MakeClientTlsContext();

} // namespace UpdateManager
} // namespace Telvora
