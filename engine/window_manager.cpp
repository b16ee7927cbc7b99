#include "engine/window_manager.h"

#include <SDL.h>

#include <cstring>

// Xlib last: its macros (None, Bool, Status) would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zb {

bool windowManagerRuns() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return true;  // a compositor places windows
    Display* display = XOpenDisplay(nullptr);
    if (!display) return true;
    // An EWMH window manager names its own window on the root window.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    bool found = false;
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                               &type, &format, &items, &after, &value) == Success &&
            value) {
            found = items == 1;
            XFree(value);
        }
    }
    XCloseDisplay(display);
    return found;
}

}  // namespace zb
