#include "common/SystemCertificates.h"

namespace Telvora {

SystemCertificates LoadSystemCertificates() { return {}; }

} // namespace Telvora
