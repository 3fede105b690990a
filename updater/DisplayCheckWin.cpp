#include "updater/DisplayCheck.h"

namespace Telvora::Updater {

// A Windows GUI process always has a desktop to draw on.
bool CanOpenDisplay(std::string&)
{
    return true;
}

} // namespace Telvora::Updater
