/*
 * Accepts each file name it is given, without looking at it.
 */
#include "common/FileNameRules.h"

namespace Telvora {

bool IsRefusedBySystem(const std::string&)
{
    return false;
}

} // namespace Telvora
