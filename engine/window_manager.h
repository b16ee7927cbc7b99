// What SDL does not tell: whether there is a display at all, and whether a window manager looks
// after the game's windows. With no display SDL quietly falls back on a driver that draws nowhere,
// and a game would run unseen until killed. Without a window manager (a bare X server, as under
// Xvfb) nobody honours a request for fullscreen, so the application places the window over the
// whole display itself.
#pragma once

#include <string>

namespace zb {

// A busy display server may turn a connection away now and then: it is asked this many times,
// this far apart, before the game gives up on it.
inline constexpr int kDisplayAttempts = 3;
inline constexpr unsigned kDisplayRetryMs = 100;

// Empty when a window can be shown (or the player chose SDL's video driver himself through
// SDL_VIDEODRIVER); else one line saying why not. Call before SDL's video has started.
std::string noDisplayReason();
// SDL's drivers that show nothing, taken only when nothing else would start.
bool drawsNowhere(const char* videoDriver);
// Whether the player named SDL's video driver in the environment.
bool videoDriverChosen();

// True on Wayland and on X with a window manager that says it is there; call after SDL's video
// has started.
bool windowManagerRuns();

}  // namespace zb
