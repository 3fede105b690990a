/*
 * Reads an environment variable; an unset one returns false and leaves the output untouched.
 */
#include "common/EnvironmentText.h"

#include <cstdlib>

namespace Telvora {

bool GetEnvironmentText(const std::string& name, std::string& value)
{
    const char* text = std::getenv(name.c_str());
    if (text == nullptr)
        return false;
    value = text;
    return true;
}

} // namespace Telvora
