// The back ends every benchmark's director runs on: the fixed clock, a seeded random source and
// recording or silent stand-ins for the settings, the desktop and the sound.
#pragma once

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/audio.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/host.h"
#include "engine/random.h"
#include "engine/renderer.h"
#include "engine/settings_store.h"

namespace zbbench {

struct BenchServices {
    zb::FixedStepClock clock;
    zb::SeededRandom random{7};
    zb::SettingsStore settings;
    zb::RecordingHost host;
    zb::NullAudio audio;

    zb::DirectorServices services(std::string assetRoot = "", zb::Renderer* renderer = nullptr) {
        zb::DirectorServices s{&clock, &random,  &settings,           &host,
                               &audio, renderer, std::move(assetRoot)};
        return s;
    }
};

// A director on those back ends at 480x854, drawing when `draw` is set: into a hidden GL window
// when there is a display, in software into memory otherwise. `assets` and `http` are for
// benchmarks of whole screens.
struct BenchDirector {
    BenchServices back;
    SDL_Surface* canvas = nullptr;
    SDL_Window* window = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<zb::Renderer> renderer;
    std::unique_ptr<zb::Director> director;
    const char* kind = "none";

    explicit BenchDirector(bool draw, std::string assets = "", zb::Http* http = nullptr) {
        zb::DirectorServices s = back.services(std::move(assets));
        s.http = http;
        if (draw) {
            SDL_Init(SDL_INIT_VIDEO);
            if (std::getenv("DISPLAY")) {
                window = SDL_CreateWindow("bench", 0, 0, 480, 854, SDL_WINDOW_HIDDEN);
                if (window) sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
                kind = "gl";
            }
            if (!sdl) {
                canvas = SDL_CreateRGBSurfaceWithFormat(0, 480, 854, 32, SDL_PIXELFORMAT_ARGB8888);
                sdl = SDL_CreateSoftwareRenderer(canvas);
                kind = "software";
            }
            renderer = std::make_unique<zb::Renderer>(sdl, 480, 854, zb::Size{480, 854});
            s.renderer = renderer.get();
        }
        director = std::make_unique<zb::Director>(s);
        director->setFrameSize(480, 854);
    }
    ~BenchDirector() {
        director.reset();
        renderer.reset();
        if (sdl) SDL_DestroyRenderer(sdl);
        if (window) SDL_DestroyWindow(window);
        if (canvas) SDL_FreeSurface(canvas);
    }
};

}  // namespace zbbench
