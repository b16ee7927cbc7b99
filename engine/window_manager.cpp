#include "engine/window_manager.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

// Xlib last: its macros (None, Bool, Status) would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zb {
namespace {
bool isSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}
}  // namespace

bool drawsNowhere(const char* videoDriver) {
    if (!videoDriver) return true;
    for (const char* d : {"offscreen", "dummy", "evdev"})
        if (std::strcmp(videoDriver, d) == 0) return true;
    return false;
}

bool videoDriverChosen() {
    return isSet("SDL_VIDEODRIVER");
}

std::string noDisplayReason() {
    if (videoDriverChosen()) return "";
    const bool x = isSet("DISPLAY"), wayland = isSet("WAYLAND_DISPLAY");
    // Only the display the environment names is tried (with none named, the console's own):
    // asking the other window systems would just print their complaints.
    const char* driver = x && wayland ? nullptr : wayland ? "wayland" : "KMSDRM";
    for (int attempt = 0; attempt < kDisplayAttempts; ++attempt) {
        if (attempt > 0) SDL_Delay(kDisplayRetryMs);
        if (x && !wayland) {
            // Xlib itself: SDL's X driver, failing, leaves its session-bus connection behind.
            if (Display* display = XOpenDisplay(nullptr)) {
                XCloseDisplay(display);
                return "";
            }
            continue;
        }
        if (SDL_VideoInit(driver) != 0) continue;
        const bool shown = !drawsNowhere(SDL_GetCurrentVideoDriver());
        SDL_VideoQuit();
        if (shown) return "";
    }
    const std::string hint = "; --headless plays without a window";
    if (!x && !wayland) return "no display found: neither DISPLAY nor WAYLAND_DISPLAY is set" + hint;
    std::string named;
    if (wayland) named = std::string("WAYLAND_DISPLAY=") + std::getenv("WAYLAND_DISPLAY");
    if (x) named += (named.empty() ? "" : ", ") + std::string("DISPLAY=") + std::getenv("DISPLAY");
    return "no display found: cannot open the display (" + named + ")" + hint;
}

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
