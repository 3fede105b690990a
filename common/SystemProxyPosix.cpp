#include "common/SystemProxy.h"

namespace Telvora {

// Desktop environments keep their proxy settings in places of their own, and
// programs here follow the *_proxy variables instead (read by the caller).
SystemProxy SystemProxyFor(const std::string&) { return SystemProxy(); }

} // namespace Telvora
