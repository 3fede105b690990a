/*
 * Supplies no system certificates here and answers true for OpenSSL configuration.
 */
#include "common/SystemCertificates.h"

namespace Telvora {

SystemCertificates LoadSystemCertificates() { return {}; }

bool OpenSslMayReadConfiguration() { return true; }

} // namespace Telvora
