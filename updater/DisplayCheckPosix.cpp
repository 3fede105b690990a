/*
 * Finds out whether an X display can be used by connecting to it and closing the connection at
 * once; on failure the problem text tells a missing DISPLAY from one that cannot be opened.
 */
#include "updater/DisplayCheck.h"

#include <X11/Xlib.h>
#include <cstdlib>

namespace Telvora::Updater {

bool CanOpenDisplay(std::string& problem)
{
    const char* name = std::getenv("DISPLAY");
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        problem = (name == nullptr || *name == '\0') ? std::string("DISPLAY is not set")
                                                     : "cannot open display \"" + std::string(name) + "\"";
        return false;
    }
    XCloseDisplay(display);
    return true;
}

} // namespace Telvora::Updater
