#pragma once
// Whether the GUI toolkit will find a display to open its windows on. The
// toolkit itself crashes without one, so the updater asks first.
#include <string>

namespace Telvora::Updater {

// True when a display can be opened; otherwise false with a reason in `problem`.
bool CanOpenDisplay(std::string& problem);

} // namespace Telvora::Updater
