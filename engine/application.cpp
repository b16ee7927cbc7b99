#include "engine/application.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/clock.h"
#include "engine/log.h"
#include "engine/renderer.h"

namespace zb {
namespace {
constexpr float kWindowShareOfDesktop = 0.85f;
enum TouchPhase { kBegan, kMoved, kEnded };
}  // namespace

Application::Application() = default;

Application::~Application() {
    shutdown();
}

bool Application::start(const WindowConfig& w, DirectorServices services, std::string& error) {
    // The desktop's own video driver, unless headless; no window system is needed then.
    const Uint32 systems = w.headless ? SDL_INIT_EVENTS : (SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (SDL_Init(systems) != 0) {
        error = std::string("cannot start SDL: ") + SDL_GetError();
        return false;
    }
    sdlStarted_ = true;
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    if (TTF_Init() != 0) ZB_LOGE("the font library does not start: %s", TTF_GetError());
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");

    int pw = w.width, ph = w.height;
    if (w.headless) {
        if (pw <= 0 || ph <= 0) {
            pw = 480;
            ph = 854;
        }
        canvas_ = SDL_CreateRGBSurfaceWithFormat(0, pw, ph, 32, SDL_PIXELFORMAT_ARGB8888);
        sdlRenderer_ = canvas_ ? SDL_CreateSoftwareRenderer(canvas_) : nullptr;
        if (!sdlRenderer_) {
            error = std::string("cannot make the offscreen canvas: ") + SDL_GetError();
            return false;
        }
    } else {
        const GLContextAttrs a = glContextAttrs();
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, a.red);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, a.green);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, a.blue);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.alpha);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depth);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencil);
        if (pw <= 0 || ph <= 0) {
            SDL_DisplayMode dm;
            const int deskH = SDL_GetDesktopDisplayMode(0, &dm) == 0 ? dm.h : 1000;
            ph = static_cast<int>(deskH * kWindowShareOfDesktop);
            pw = ph * 9 / 16;
        }
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (w.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow(w.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   pw, ph, flags);
        if (!window_) {
            error = std::string("cannot open the window: ") + SDL_GetError();
            return false;
        }
        sdlRenderer_ =
            SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!sdlRenderer_) {
            ZB_LOGW("no accelerated drawing (%s); drawing in software", SDL_GetError());
            sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        }
        if (!sdlRenderer_) {
            error = std::string("cannot draw in the window: ") + SDL_GetError();
            return false;
        }
        SDL_GetRendererOutputSize(sdlRenderer_, &pw, &ph);
    }
    SDL_SetRenderDrawBlendMode(sdlRenderer_, SDL_BLENDMODE_BLEND);
    renderer_ = std::make_unique<Renderer>(sdlRenderer_, pw, ph, Size{kDesignWidth, 854});
    services.renderer = renderer_.get();
    director_ = std::make_unique<Director>(std::move(services));
    director_->setFrameSize(pw, ph);
    if (!applicationDidFinishLaunching()) {
        error = "the game did not start";
        return false;
    }
    return true;
}

void Application::touch(int phase, float px, float py) {
    if (!director_) return;
    if (window_) {
        // Mouse positions are in window units; the drawing may have more pixels (HiDPI).
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window_, &ww, &wh);
        px *= static_cast<float>(renderer_->pixelWidth()) / std::max(1, ww);
        py *= static_cast<float>(renderer_->pixelHeight()) / std::max(1, wh);
    }
    const Vec2 p = director_->pixelToDesign(px, py);
    if (phase == kBegan) touchStart_ = touchLast_ = p;
    Touch t{0, p, touchLast_, touchStart_};
    touchLast_ = p;
    EventDispatcher& ev = director_->events();
    if (phase == kBegan)
        ev.touchesBegan({t});
    else if (phase == kMoved)
        ev.touchesMoved({t});
    else
        ev.touchesEnded({t});
}

// An interruption is not a release: the touch is cancelled, so nothing a release would do
// (clearing a chain, pressing a button) happens.
void Application::cancelTouchIfDown() {
    if (!mouseDown_) return;
    mouseDown_ = false;
    Touch t{0, touchLast_, touchLast_, touchStart_};
    director_->events().touchesCancelled({t});
}

void Application::enterBackground() {
    if (background_) return;
    cancelTouchIfDown();
    background_ = true;
    applicationDidEnterBackground();
}

void Application::enterForeground() {
    if (!background_) return;  // only a recorded background has a return
    background_ = false;
    applicationWillEnterForeground();
}

void Application::handleEvent(const SDL_Event& e) {
    if (eventHook_ && eventHook_(e)) return;
    switch (e.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT && !mouseDown_ && !background_) {
                mouseDown_ = true;
                touch(kBegan, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown_)
                touch(kMoved, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                touch(kEnded, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            }
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    enterBackground();
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    enterForeground();
                    break;
                case SDL_WINDOWEVENT_LEAVE:
                    cancelTouchIfDown();
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    int pw = 0, ph = 0;
                    SDL_GetRendererOutputSize(sdlRenderer_, &pw, &ph);
                    director_->setFrameSize(pw, ph);
                    break;
                }
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

int Application::run(const LoopConfig& loop) {
    using clock = std::chrono::steady_clock;
    while (!quit_) {
        const auto frameStart = clock::now();
        SDL_Event e;
        while (SDL_PollEvent(&e)) handleEvent(e);
        if (quit_) break;
        const double inputMs =
            std::chrono::duration<double, std::milli>(clock::now() - frameStart).count();
        const bool ran = director_->mainLoop(inputMs);
        if (ran && afterFrame_) afterFrame_();
        if (ran && loop.maxFrames > 0 && director_->frames() >= loop.maxFrames) break;
        if (!ran || loop.pace) {
            // Sleep out the rest of the frame; a stopped loop idles gently.
            const auto budget = std::chrono::duration<double>(director_->animationInterval());
            const auto spent = clock::now() - frameStart;
            if (spent < budget)
                std::this_thread::sleep_for(
                    std::chrono::duration_cast<std::chrono::microseconds>(budget - spent));
        }
    }
    return 0;
}

void Application::shutdown() {
    if (!terminated_ && director_) {
        terminated_ = true;
        applicationWillTerminate();
    }
    director_.reset();
    renderer_.reset();
    if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
    sdlRenderer_ = nullptr;
    if (canvas_) SDL_FreeSurface(canvas_);
    canvas_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (sdlStarted_) {
        if (TTF_WasInit()) TTF_Quit();
        IMG_Quit();
        SDL_Quit();
        sdlStarted_ = false;
    }
}

}  // namespace zb
