// Stands in for the window manager that the test's X server lacks.
// Without arguments: creates the window-manager protocol atoms, as a window
// manager would; JUCE only announces WM_DELETE_WINDOW support when they exist.
// With a window id: sends that window the message a window manager sends when its
// close button is pressed.
#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

int main(int argc, char* argv[])
{
    if (argc > 2)
        return 2;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open display\n");
        return 1;
    }
    if (argc == 1) {
        for (const char* name : {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING"})
            XInternAtom(display, name, False);
        XCloseDisplay(display);
        return 0;
    }
    const Window window = std::strtoul(argv[1], nullptr, 10);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0 ? 0 : 1;
}
