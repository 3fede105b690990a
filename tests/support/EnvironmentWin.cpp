#include "support/Environment.h"

#include <cstdlib>

namespace TestSupport {

void SetEnv(const std::string& name, const char* value)
{
    // The C runtime's copy and the process's environment block both change; an
    // empty value removes the variable (Windows has no empty variables).
    _putenv_s(name.c_str(), value != nullptr ? value : "");
}

bool RunningAsRoot() { return false; }

} // namespace TestSupport
