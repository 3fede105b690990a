/*
 * Ties POCO's network start-up and shutdown to an object's lifetime, one call each.
 */
#include "http/NetworkSession.h"

#include <Poco/Net/Net.h>

namespace Telvora {
namespace UpdateManager {

NetworkSession::NetworkSession() { Poco::Net::initializeNetwork(); }

NetworkSession::~NetworkSession() { Poco::Net::uninitializeNetwork(); }

} // namespace UpdateManager
} // namespace Telvora
