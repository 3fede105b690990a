/*
 * Changes the environment through the C library and tells root by the effective user id.
 */
#include "support/Environment.h"

#include <cstdlib>
#include <unistd.h>

namespace TestSupport {

void SetEnv(const std::string& name, const char* value)
{
    if (value != nullptr)
        setenv(name.c_str(), value, 1);
    else
        unsetenv(name.c_str());
}

bool RunningAsRoot() { return geteuid() == 0; }

} // namespace TestSupport
