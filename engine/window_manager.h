// What SDL does not tell: whether a window manager looks after the game's windows. Without one
// (a bare X server, as under Xvfb) nobody honours a request for fullscreen, so the application
// places the window over the whole display itself.
#pragma once

namespace zb {

// True on Wayland and on X with a window manager that says it is there; call after SDL's video
// has started.
bool windowManagerRuns();

}  // namespace zb
