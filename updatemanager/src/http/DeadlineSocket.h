#pragma once
// Sockets for the HTTP client that keep to its RequestDeadline. POCO reads a
// response head through its socket a buffer at a time, and a connection's
// every connect and read goes through the socket's implementation: there, each
// wait is cut to the time left, and once none is left the call fails as a
// read that times out does.
#include <memory>

#include <Poco/Net/Context.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/StreamSocket.h>

#include "http/RequestDeadline.h"

namespace Telvora {
namespace UpdateManager {

// Not connected yet: for a new Poco::Net::HTTPClientSession.
Poco::Net::StreamSocket MakeDeadlineSocket(std::shared_ptr<const RequestDeadline> deadline);

// The same over TLS with `context`: for a new Poco::Net::HTTPSClientSession.
Poco::Net::SecureStreamSocket MakeSecureDeadlineSocket(Poco::Net::Context::Ptr context,
                                                       std::shared_ptr<const RequestDeadline> deadline);

} // namespace UpdateManager
} // namespace Telvora
