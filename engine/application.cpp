/*
 * Runs a game on SDL: it opens a window, or an offscreen canvas when headless, and hands input,
 * window changes and frames to a Director. `start()` has to succeed before `run()`, whose loop
 * empties SDL's queue through `handleEvent()` before each frame. Mouse and finger share a single
 * touch, tracked by `mouseDown_`, `fingerDown_` and the last touch points, so that only one of
 * them steers at a time. `background_` is set and cleared by window events and holds back new
 * presses in between. `shutdown()` frees everything in dependency order and also cleans up after a
 * `start()` that failed halfway.
 */
#include "engine/application.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <thread>

#include "engine/clock.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/settings_store.h"
#include "engine/window_manager.h"

namespace zb {
namespace {
constexpr float kWindowShareOfDesktop = 0.85f;
enum TouchPhase { kBegan, kMoved, kEnded };
// In the background the loop looks up this often even when nothing happens (a report asked
// for by a signal, say); in between it sleeps in the window system's wait.
constexpr int kBackgroundWakeMs = 250;
// Stands for "no place stored". Zero or -1 would not do, as a display left of or above the main
// one has negative coordinates.
constexpr int32_t kNoPlace = INT32_MIN;

// A window of `w` x `h` at `x`, `y` lies wholly on one of the displays.
bool onSomeDisplay(int x, int y, int w, int h) {
    // The whole window has to fit on one display; one that straddles two is turned down. On a 1920
    // wide display at 0, a 480 wide window fits at x = 1440 (1440 + 480 = 1920) but not at 1441.
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect b;
        if (SDL_GetDisplayBounds(i, &b) != 0) continue;
        if (x >= b.x && y >= b.y && x + w <= b.x + b.w && y + h <= b.y + b.h) return true;
    }
    return false;
}

// Keycodes follow the keyboard layout, so the letters are matched by what the key types and not by
// where it sits. Whatever maps to `Key::Other` is dropped by `keyDown()`.
Key keyOf(SDL_Keycode k) {
    switch (k) {
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER:
            return Key::Enter;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_PAGEUP:
            return Key::PageUp;
        case SDLK_PAGEDOWN:
            return Key::PageDown;
        case SDLK_HOME:
            return Key::Home;
        case SDLK_END:
            return Key::End;
        case SDLK_p:
            return Key::P;
        // WASD steer as the arrows do, for a hand that stays on the left of the keyboard.
        case SDLK_w:
            return Key::Up;
        case SDLK_a:
            return Key::Left;
        case SDLK_s:
            return Key::Down;
        case SDLK_d:
            return Key::Right;
        case SDLK_m:
            return Key::M;
        default:
            return Key::Other;
    }
}

// Which of the window's changes took the game away or brought it back.
LifecycleCause causeOf(Uint8 windowEvent) {
    switch (windowEvent) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            return LifecycleCause::FocusLost;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            return LifecycleCause::FocusGained;
        case SDL_WINDOWEVENT_MINIMIZED:
            return LifecycleCause::Minimised;
        case SDL_WINDOWEVENT_RESTORED:
            return LifecycleCause::Restored;
        case SDL_WINDOWEVENT_HIDDEN:
            return LifecycleCause::Hidden;
        case SDL_WINDOWEVENT_SHOWN:
            return LifecycleCause::Shown;
        default:
            return LifecycleCause::Other;
    }
}

// No value for a button the game has no use for, so `padEvent()` passes nothing on.
std::optional<PadButton> padButtonOf(Uint8 b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A:
            return PadButton::A;
        case SDL_CONTROLLER_BUTTON_B:
            return PadButton::B;
        case SDL_CONTROLLER_BUTTON_START:
            return PadButton::Start;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return PadButton::Up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return PadButton::Down;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return PadButton::Left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return PadButton::Right;
        default:
            return std::nullopt;
    }
}
}  // namespace

Application::Application()
    : pad_([this](const KeyPress& k, bool down) {
          // Pad input arrives here already turned into key presses and joins the keyboard's path.
          // In the background presses and releases are both dropped.
          if (background_) return;
          if (down)
              keyPressed(k);
          else
              keyReleased(k);
      }) {}

Application::~Application() {
    shutdown();
}

// On failure `error` says why, and whatever was opened by then stays until `shutdown()`, which
// copes with any part being absent.
bool Application::start(const WindowConfig& w, DirectorServices services, std::string& error) {
    // The desktop's own video driver, unless headless; no window system is needed then.
    const Uint32 systems = w.headless ? SDL_INIT_EVENTS : (SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    // SDL reads the window's class from the environment (a player's own setting wins).
    if (!w.appId.empty()) setenv("SDL_VIDEO_X11_WMCLASS", w.appId.c_str(), 0);
    SDL_SetHint(SDL_HINT_APP_NAME, w.title.c_str());
    if (SDL_Init(systems) != 0) {
        error = std::string("cannot start SDL: ") + SDL_GetError();
        return false;
    }
    // Set as soon as SDL runs, so that `shutdown()` closes it even when a later step of this
    // method fails.
    sdlStarted_ = true;
    // Gamepads are a bonus: a machine whose joystick support does not start plays without.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        ZB_LOGW("gamepads cannot be used: %s", SDL_GetError());
    // SDL's last resort when no display opens draws nowhere: a game nobody can see or close.
    for (int attempt = 1; !w.headless && drawsNowhere(SDL_GetCurrentVideoDriver()) &&
                          !videoDriverChosen();
         ++attempt) {
        // Tested before the restart, so the last attempt is not followed by a pointless wait: with
        // N attempts there are N - 1 restarts, each after `kDisplayRetryMs`.
        if (attempt == kDisplayAttempts) {
            error = "no display found; --headless plays without a window";
            return false;
        }
        // Only the video part is restarted, which makes SDL choose a driver anew; events and
        // gamepads keep running.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Delay(kDisplayRetryMs);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    // Kept here because `openWindow()` needs the settings before there is a Director, and
    // `services` is moved away below.
    settings_ = services.settings;
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    if (TTF_Init() != 0) ZB_LOGE("the font library does not start: %s", TTF_GetError());
    // SDL reads this hint when a texture is created, so it has to be set before the first one is.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");

    int pw = w.width, ph = w.height;
    if (w.headless) {
        // Headless has no desktop to measure, so a size with either side missing falls back to
        // 480x854 as a whole.
        if (pw <= 0 || ph <= 0) {
            pw = 480;
            ph = 854;
        }
        // The software renderer draws into this surface without owning it; `shutdown()` frees the
        // surface after the renderer.
        canvas_ = SDL_CreateRGBSurfaceWithFormat(0, pw, ph, 32, SDL_PIXELFORMAT_ARGB8888);
        sdlRenderer_ = canvas_ ? SDL_CreateSoftwareRenderer(canvas_) : nullptr;
        if (!sdlRenderer_) {
            error = std::string("cannot make the offscreen canvas: ") + SDL_GetError();
            return false;
        }
    } else {
        if (!openWindow(w, error)) return false;
        // From here on the size is in pixels, which on a HiDPI display can be more than the
        // window's own units.
        SDL_GetRendererOutputSize(sdlRenderer_, &pw, &ph);
    }
    SDL_SetRenderDrawBlendMode(sdlRenderer_, SDL_BLENDMODE_BLEND);
    // Made before the Director, which receives a plain pointer to it through `services` and so
    // must be destroyed first.
    renderer_ = std::make_unique<Renderer>(sdlRenderer_, pw, ph, Size{kDesignWidth, 854});
    services.renderer = renderer_.get();
    director_ = std::make_unique<Director>(std::move(services));
    // Both sizes are set before the game launches, so its first scene can already be laid out.
    // Headless relies on this call alone, as `followWindowSize()` returns at once without a
    // window.
    director_->setFrameSize(pw, ph);
    followWindowSize();
    if (!applicationDidFinishLaunching()) {
        error = "the game did not start";
        return false;
    }
    return true;
}

// The size asked for, else the last run's size and place when they still fit on a display,
// else a portrait window centred on the desktop.
bool Application::openWindow(const WindowConfig& w, std::string& error) {
    // SDL applies these attributes when the window is created; set later they would have no effect
    // on it.
    const GLContextAttrs a = glContextAttrs();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, a.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, a.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, a.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencil);
    int ww = w.width, wh = w.height;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    if ((ww <= 0 || wh <= 0) && settings_) {
        const int sw = settings_->getInt(kWindowWidthKey), sh = settings_->getInt(kWindowHeightKey);
        const int sx = settings_->getInt(kWindowXKey, kNoPlace);
        const int sy = settings_->getInt(kWindowYKey, kNoPlace);
        // Size and place are taken together or not at all. If the display they were saved on is
        // gone, the window falls through to the centred default below.
        if (sw >= kMinWindowWidth && sh >= kMinWindowHeight && sx != kNoPlace && sy != kNoPlace &&
            onSomeDisplay(sx, sy, sw, sh)) {
            ww = sw, wh = sh, x = sx, y = sy;
        }
    }
    // A 9:16 portrait window at 85% of the desktop's height: 1080 gives 918 high and 918 * 9 / 16
    // = 516 wide. If the desktop cannot be measured, 1000 is assumed, giving 478x850.
    if (ww <= 0 || wh <= 0) {
        SDL_DisplayMode dm;
        const int deskH = SDL_GetDesktopDisplayMode(0, &dm) == 0 ? dm.h : 1000;
        wh = static_cast<int>(deskH * kWindowShareOfDesktop);
        ww = wh * 9 / 16;
    }
    // `On` forces fullscreen and `Remembered` follows the stored setting; any other choice starts
    // in a window.
    bool full = w.fullscreen == FullscreenChoice::On;
    if (w.fullscreen == FullscreenChoice::Remembered && settings_)
        full = settings_->getInt(kFullscreenKey) != 0;
    windowManager_ = windowManagerRuns();
    // Hidden until drawing is set up: an accelerated renderer may make SDL put a fresh window in
    // place of this one, and the player would see a window flash up and be replaced.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    // SDL's desktop fullscreen is asked for only when a window manager runs. Without one, the
    // window is laid over the display further down, once it is shown.
    if (full && windowManager_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(w.title.c_str(), x, y, ww, wh, flags);
    if (!window_) {
        error = std::string("cannot open the window: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, kMinWindowWidth, kMinWindowHeight);
    setWindowIcon(w.iconFile);
    // Remembered as the place to return to from fullscreen. `x` and `y` may still be SDL's
    // "centred" marker here, which `rememberWindowPlace()` recognises and does not store.
    windowedX_ = x, windowedY_ = y, windowedW_ = ww, windowedH_ = wh;
    sdlRenderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // Accelerated drawing is optional: the software renderer takes over, and only if that fails
    // too does the start fail.
    if (!sdlRenderer_) {
        ZB_LOGW("no accelerated drawing (%s); drawing in software", SDL_GetError());
        sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!sdlRenderer_) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    SDL_ShowWindow(window_);
    // Calls `placeFullscreen()` and not `setFullscreen()`, so a choice made for this run is not
    // written to the settings. `start()` passes on the new size afterwards.
    if (full && !windowManager_) placeFullscreen(true);
    return true;
}

void Application::setWindowIcon(const std::string& file) {
    if (file.empty()) return;
    SDL_Surface* icon = IMG_Load(file.c_str());
    if (!icon) {
        ZB_LOGW("the window has no icon: %s", IMG_GetError());
        return;
    }
    // SDL keeps a copy of the icon, so the surface can be freed right away.
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
}

bool Application::isFullscreen() const {
    // The SDL flag covers fullscreen through a window manager, `placedFullscreen_` the window laid
    // over the display by hand, which SDL still counts as an ordinary window.
    return window_ && (placedFullscreen_ ||
                       (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0);
}

void Application::setFullscreen(bool on) {
    if (!window_ || on == isFullscreen()) return;
    // The setting is written only after the switch worked, so a refused one is not remembered for
    // the next run.
    if (!placeFullscreen(on)) return;
    if (settings_) settings_->setInt(kFullscreenKey, on ? 1 : 0);
    followWindowSize();
}

// Desktop fullscreen through the window manager; without one, the window itself is put over the
// whole display it is on, and back where it was.
bool Application::placeFullscreen(bool on) {
    // Must run while the window is still windowed: called when already fullscreen, it would store
    // the display's size as the place to go back to. `setFullscreen()` guards against that.
    if (on) {
        SDL_GetWindowPosition(window_, &windowedX_, &windowedY_);
        SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
    }
    if (windowManager_) {
        if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
            ZB_LOGW("cannot switch fullscreen %s: %s", on ? "on" : "off", SDL_GetError());
            return false;
        }
    } else if (on) {
        SDL_Rect display;
        // SDL returns a negative index when it cannot tell the display; the first one is used
        // then.
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) != 0) {
            ZB_LOGW("cannot switch fullscreen on: %s", SDL_GetError());
            return false;
        }
        SDL_SetWindowPosition(window_, display.x, display.y);
        SDL_SetWindowSize(window_, display.w, display.h);
    }
    placedFullscreen_ = on && !windowManager_;
    // Size and place are put back in both cases, with a window manager and without.
    if (!on) {
        SDL_SetWindowSize(window_, windowedW_, windowedH_);
        SDL_SetWindowPosition(window_, windowedX_, windowedY_);
    }
    return true;
}

void Application::followWindowSize() {
    // Nothing to follow when headless, or before `start()` has made the Director.
    if (!window_ || !director_) return;
    int pw = 0, ph = 0, ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    // A window manager keeps to the minimum by itself; without one, the game puts it back.
    if (!isFullscreen() && (ww < kMinWindowWidth || wh < kMinWindowHeight)) {
        ww = std::max(ww, kMinWindowWidth), wh = std::max(wh, kMinWindowHeight);
        SDL_SetWindowSize(window_, ww, wh);
    }
    // Read after any correction above, so that the Director gets the size that is really in force.
    SDL_GetRendererOutputSize(sdlRenderer_, &pw, &ph);
    director_->setFrameSize(pw, ph);
    director_->setWindowInfo(WindowInfo{ww, wh, pw, ph, isFullscreen()});
}

// Kept at the end of a run: the windowed place (also while fullscreen), unless minimised.
void Application::rememberWindowPlace() {
    if (!window_ || !settings_) return;
    // A minimised or hidden window has no place worth keeping; the values stored earlier stay as
    // they are.
    if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) return;
    // While fullscreen, the fields still hold the place from before the switch, and that is what
    // gets stored.
    if (!isFullscreen()) {
        SDL_GetWindowPosition(window_, &windowedX_, &windowedY_);
        SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
    }
    if (windowedX_ == static_cast<int>(SDL_WINDOWPOS_CENTERED)) return;  // never shown windowed
    settings_->setInt(kWindowWidthKey, windowedW_);
    settings_->setInt(kWindowHeightKey, windowedH_);
    settings_->setInt(kWindowXKey, windowedX_);
    settings_->setInt(kWindowYKey, windowedY_);
}

// Takes window units when there is a window and canvas pixels when headless, then converts to
// design coordinates, the only ones the game sees.
void Application::touch(int phase, float px, float py) {
    if (!director_) return;
    if (window_) {
        // Mouse positions are in window units; the drawing may have more pixels (HiDPI).
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window_, &ww, &wh);
        // A 480 wide window drawn with 960 pixels gives a factor of 2, so x = 100 becomes pixel
        // 200. The `max` keeps a window of zero size from dividing by zero.
        px *= static_cast<float>(renderer_->pixelWidth()) / std::max(1, ww);
        py *= static_cast<float>(renderer_->pixelHeight()) / std::max(1, wh);
    }
    const Vec2 p = director_->pixelToDesign(px, py);
    if (phase == kBegan) touchStart_ = touchLast_ = p;
    // Built before `touchLast_` moves on, so it carries the new point, the previous one and the
    // start. At the beginning of a touch all three are equal.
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
    // Cleared before the game is told, and for finger and mouse together. The real release that
    // may follow then finds no touch down and is ignored.
    mouseDown_ = fingerDown_ = false;
    Touch t{0, touchLast_, touchLast_, touchStart_};
    director_->events().touchesCancelled({t});
}

void Application::enterBackground() {
    // Minimising can send several events, such as minimised and focus lost; only the first one
    // counts.
    if (background_) return;
    // Comes before the game hears of the background, so the touch is already gone when it does.
    cancelTouchIfDown();
    background_ = true;
    applicationDidEnterBackground();
}

void Application::enterForeground() {
    if (!background_) return;  // only a recorded background has a return
    background_ = false;
    applicationWillEnterForeground();
}

// Tells the player's input from the rest, for when `liveInputIgnored_` is set. Focus and
// visibility changes count as input because they would send the game to the background; quitting,
// resizing and redrawing do not, so the window still answers to those.
bool Application::isLiveInput(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL:
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            return true;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_HIDDEN:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_LEAVE:
                    return true;
                default:
                    return false;
            }
        default:
            return false;
    }
}

// Ctrl+Q ends the game from any screen, as the window's close button does (a recorded game
// played back too, and while a text box takes the keys).
bool Application::isQuitShortcut(const SDL_Event& e) {
    if (e.type != SDL_KEYDOWN || e.key.repeat || e.key.keysym.sym != SDLK_q) return false;
    const Uint16 mod = e.key.keysym.mod;
    // Either Ctrl key will do and Shift does not matter, but Alt rules it out: some layouts report
    // AltGr as Ctrl+Alt, and on a German keyboard AltGr+Q types "@".
    return (mod & KMOD_CTRL) != 0 && (mod & (KMOD_ALT | KMOD_GUI)) == 0;
}

// The order of the tests matters: quitting comes first so that nothing can swallow it, then pads
// coming and going, then the filter for ignored input, then the hook, and only then the game's own
// handling.
void Application::handleEvent(const SDL_Event& e) {
    if (isQuitShortcut(e)) {
        quit_ = true;
        return;
    }
    // Handled ahead of the input filter, so `pads_` matches the connected devices even while live
    // input is ignored.
    if (e.type == SDL_CONTROLLERDEVICEADDED || e.type == SDL_CONTROLLERDEVICEREMOVED) {
        padEvent(e);
        return;
    }
    if (liveInputIgnored_ && isLiveInput(e)) return;
    // A hook that returns true has used up the event, and nothing below sees it.
    if (eventHook_ && eventHook_(e)) return;
    // A finger is one touch already; the mouse SDL makes of it would be a second.
    if ((e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) &&
        e.button.which == SDL_TOUCH_MOUSEID)
        return;
    if (e.type == SDL_MOUSEMOTION && e.motion.which == SDL_TOUCH_MOUSEID) return;
    switch (e.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_KEYDOWN:
            keyDown(e);
            break;
        case SDL_KEYUP:
            keyUp(e);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            fingerEvent(e);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            padEvent(e);
            break;
        case SDL_MOUSEBUTTONDOWN:
            pointerPressed();
            // Any button counts as pointer activity, but only the left one starts a touch, and not
            // while a finger already holds it.
            if (e.button.button == SDL_BUTTON_LEFT && !mouseDown_ && !background_) {
                mouseDown_ = true;
                touch(kBegan, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            pointerMoved();
            if (mouseDown_ && !fingerDown_)
                touch(kMoved, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            break;
        case SDL_MOUSEBUTTONUP:
            // A finger's touch also sets `mouseDown_`, so `fingerDown_` is checked to keep the
            // mouse from ending it.
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown_ && !fingerDown_) {
                mouseDown_ = false;
                touch(kEnded, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            }
            break;
        case SDL_WINDOWEVENT:
            handleWindowEvent(e);
            break;
        default:
            break;
    }
}

void Application::handleWindowEvent(const SDL_Event& e) {
    switch (e.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // `cause_` is valid only during the call below: the background hook can read what
            // triggered it, and afterwards it goes back to `Other`.
            cause_ = causeOf(e.window.event);
            enterBackground();
            cause_ = LifecycleCause::Other;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            cause_ = causeOf(e.window.event);
            enterForeground();
            cause_ = LifecycleCause::Other;
            break;
        case SDL_WINDOWEVENT_LEAVE:
            cancelTouchIfDown();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            followWindowSize();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            // A stopped loop draws nothing by itself: the window shows its last picture again.
            if (director_ && !director_->isAnimating()) {
                director_->render();
                renderer_->present();
            }
            break;
        default:
            break;
    }
}

void Application::keyDown(const SDL_Event& e) {
    const SDL_Keycode k = e.key.keysym.sym;
    const Uint16 mod = e.key.keysym.mod;
    const bool alt = (mod & KMOD_ALT) != 0;
    // Checked first, because the modifier test below would drop Alt+Enter. It therefore works in
    // the background too.
    if (k == SDLK_F11 || (alt && (k == SDLK_RETURN || k == SDLK_KP_ENTER))) {
        // A held key sends repeats, which would flip the window back and forth.
        if (!e.key.repeat) toggleFullscreen();
        return;
    }
    // Keys combined with Ctrl, Alt or GUI are not game keys, so Ctrl+M does not act as M. Shift is
    // allowed and passed along.
    if (background_ || (mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) return;
    const Key key = keyOf(k);
    if (key == Key::Other) return;
    keyPressed(KeyPress{key, (mod & KMOD_SHIFT) != 0, e.key.repeat != 0});
}

void Application::keyUp(const SDL_Event& e) {
    const Key key = keyOf(e.key.keysym.sym);
    // Only keys that can be held have a release: Enter, Space and the arrows, to which WASD map as
    // well. Neither modifiers nor the background are checked, so a key pressed earlier is still
    // let go when Ctrl has gone down since.
    if (key == Key::Enter || key == Key::Space || isArrow(key))
        keyReleased(KeyPress{key, (e.key.keysym.mod & KMOD_SHIFT) != 0, false});
}

// The first finger down is touch 0 as the left button is; others wait until it is lifted.
// SDL gives a finger's place as a share of the window.
void Application::fingerEvent(const SDL_Event& e) {
    const SDL_TouchFingerEvent& f = e.tfinger;
    if (e.type == SDL_FINGERDOWN) {
        if (mouseDown_ || background_) return;
        // Both flags are set: `mouseDown_` marks the shared touch as taken, and `fingerDown_` says
        // that the mouse may not move or end it.
        fingerDown_ = mouseDown_ = true;
        finger_ = f.fingerId;
        pointerPressed();
    } else if (!fingerDown_ || f.fingerId != finger_) {
        return;
    }
    float w = 1, h = 1;
    if (window_) {
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window_, &ww, &wh);
        w = static_cast<float>(ww), h = static_cast<float>(wh);
    } else {
        // Without a window, `touch()` does no scaling, so the share is taken of the canvas in
        // pixels straight away.
        w = static_cast<float>(renderer_->pixelWidth());
        h = static_cast<float>(renderer_->pixelHeight());
    }
    // A share of 0.5 across a 480 wide window gives x = 240.
    const float x = f.x * w, y = f.y * h;
    if (e.type == SDL_FINGERDOWN) {
        touch(kBegan, x, y);
    } else if (e.type == SDL_FINGERMOTION) {
        pointerMoved();
        touch(kMoved, x, y);
    } else {
        fingerDown_ = mouseDown_ = false;
        touch(kEnded, x, y);
    }
}

void Application::padEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED:
            // For an added pad, `which` is a device index; for a removed one it is an instance id.
            // SDL numbers them differently, hence the two different lookups.
            if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
                pads_.push_back(c);
                ZB_LOGI("gamepad: %s", SDL_GameControllerName(c));
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED: {
            SDL_GameController* gone = SDL_GameControllerFromInstanceID(e.cdevice.which);
            auto it = std::find(pads_.begin(), pads_.end(), static_cast<void*>(gone));
            // A pad that was never opened has no controller behind its id, so there is nothing to
            // close.
            if (!gone || it == pads_.end()) break;
            SDL_GameControllerClose(gone);
            pads_.erase(it);
            // The pad is closed and forgotten in any case, but the game is not told while live
            // input is ignored.
            if (liveInputIgnored_) break;
            // Told first: what the pad held is dropped, not let go of as a release would.
            padRemoved();
            pad_.releaseAll();
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            // A pad being pulled out lets go of its buttons first: no release of the player's.
            if (!SDL_GameControllerGetAttached(SDL_GameControllerFromInstanceID(e.cbutton.which)))
                break;
            if (const auto b = padButtonOf(e.cbutton.button))
                pad_.button(*b, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_CONTROLLERAXISMOTION:
            // Only the left stick steers. SDL's range of -32768 to 32767 is scaled to about -1 to
            // 1: 16384 becomes 0.5, and the far negative end lands a hair below -1.
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
                pad_.axis(e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ? PadAxis::LeftX : PadAxis::LeftY,
                          static_cast<float>(e.caxis.value) / 32767.0f);
            break;
        default:
            break;
    }
}

void Application::pumpEvents() {
    SDL_Event e;
    while (!quit_ && SDL_PollEvent(&e)) handleEvent(e);
}

void Application::waitInBackground() {
    SDL_Event e;
    // Returns on a timeout as well, so that `run()` gets round to its loop hook several times a
    // second with no events coming in.
    if (!SDL_WaitEventTimeout(&e, kBackgroundWakeMs)) return;
    // The wait has already taken this event off the queue, so it is handled first, before those
    // that are still waiting.
    handleEvent(e);
    while (!quit_ && SDL_PollEvent(&e)) handleEvent(e);
}

int Application::run(const LoopConfig& loop) {
    using clock = std::chrono::steady_clock;
    while (!quit_ && !director_->endRequested()) {
        // Runs on every round, also in the background, unlike `afterFrame_`, which follows only a
        // frame that ran.
        if (loopHook_) loopHook_();
        // With the Director stopped, no frame is drawn and the pad does not tick; the loop sleeps
        // until an event or the timeout.
        if (!director_->isAnimating()) {
            waitInBackground();
            continue;
        }
        const auto frameStart = clock::now();
        pad_.tick();
        SDL_Event e;
        while (SDL_PollEvent(&e)) handleEvent(e);
        // Leaves before another frame is drawn once an event has asked to quit.
        if (quit_) break;
        // The time spent on pad and events goes to the Director, which could not measure it itself
        // as it happens before its frame.
        const double inputMs =
            std::chrono::duration<double, std::milli>(clock::now() - frameStart).count();
        const bool ran = director_->mainLoop(inputMs);
        if (ran && afterFrame_) afterFrame_();
        // The limit is compared with the Director's own frame count, so rounds without a frame do
        // not use it up. Zero means no limit.
        if (ran && loop.maxFrames > 0 && director_->frames() >= loop.maxFrames) break;
        if (loop.pace) {
            // Sleep out the rest of the frame.
            const auto budget = std::chrono::duration<double>(director_->animationInterval());
            const auto spent = clock::now() - frameStart;
            // With an interval of 1/60 s (16.7 ms) and 5 ms spent, it sleeps 11.7 ms. A frame that
            // overran its budget is followed by the next one at once.
            if (spent < budget)
                std::this_thread::sleep_for(
                    std::chrono::duration_cast<std::chrono::microseconds>(budget - spent));
        }
    }
    return 0;
}

void Application::shutdown() {
    // The farewell happens once, and only if `start()` got as far as a Director. The place is
    // saved here because the window still exists.
    if (!terminated_ && director_) {
        terminated_ = true;
        rememberWindowPlace();
        applicationWillTerminate();
    }
    for (void* c : pads_) SDL_GameControllerClose(static_cast<SDL_GameController*>(c));
    pads_.clear();
    // The order is binding: the Director uses the renderer, the renderer wraps SDL's, and that one
    // draws into the canvas or the window.
    director_.reset();
    renderer_.reset();
    if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
    // Pointers are cleared as they are freed, so a second call, such as the destructor's after an
    // explicit one, finds nothing left to do.
    sdlRenderer_ = nullptr;
    if (canvas_) SDL_FreeSurface(canvas_);
    canvas_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (sdlStarted_) {
        // The font library may have failed to start, which `start()` only logs, so it is closed
        // only if it runs. SDL itself goes last.
        if (TTF_WasInit()) TTF_Quit();
        IMG_Quit();
        SDL_Quit();
        sdlStarted_ = false;
    }
}

}  // namespace zb
