// The real application loop, headless, on recording back ends: tests start it, push the window
// system's events with SDL_PushEvent and run frames through it.
#pragma once

#include <string>

#include "engine/application.h"
#include "support/test_director.h"

namespace zbtest {

// A 480x854 canvas in memory instead of a window.
inline bool startHeadless(zb::Application& app, TestServices& back, std::string& error) {
    zb::WindowConfig w;
    w.width = 480;
    w.height = 854;
    w.headless = true;
    return app.start(w, back.services(), error);
}

// `n` more frames on the fixed clock, unpaced, every pushed event handled on the way.
inline void runFrames(zb::Application& app, uint64_t n) {
    zb::LoopConfig loop;
    loop.maxFrames = app.director()->frames() + n;
    loop.pace = false;
    app.run(loop);
}

}  // namespace zbtest
