/*
 * Returns the script unchanged, since its #! line makes it runnable.
 */
#include "support/ScriptInstaller.h"

namespace TestSupport {

std::string ScriptInstaller(const std::string& script) { return script; }

} // namespace TestSupport
