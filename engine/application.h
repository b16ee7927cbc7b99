// The desktop application: opens the window (or, headless, a software canvas in memory), creates
// the director, pumps input and window events and runs the frame loop. Derived classes get the
// launch, background, foreground and terminate callbacks. The left mouse button is one finger
// (touch 0); a window that is minimised, hidden or loses focus sends the application to the
// background, and showing it again brings it back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/director.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
union SDL_Event;

namespace zb {

struct GLContextAttrs {
    int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8;
};

struct WindowConfig {
    int width = 0;  // 0: a 9:16 portrait window at about 85% of the desktop height
    int height = 0;
    bool fullscreen = false;
    bool headless = false;  // no window: software drawing into memory
    std::string title = "Zabolin";
};

struct LoopConfig {
    uint64_t maxFrames = 0;  // 0 = until the window closes
    bool pace = true;        // wait for the frame interval (off for the fixed-step clock)
};

class Application {
  public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    virtual GLContextAttrs glContextAttrs() const { return {}; }
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void applicationWillTerminate() {}

    // Opens the window or canvas and the director. False with `error` set on failure.
    bool start(const WindowConfig& window, DirectorServices services, std::string& error);
    // Runs frames until the window closes or `maxFrames` frames have run. Returns 0.
    int run(const LoopConfig& loop);
    void requestQuit() { quit_ = true; }
    Director* director() const { return director_.get(); }
    bool inBackground() const { return background_; }
    // Frame hook: runs after every frame that ran (reports, autoplay bookkeeping).
    void setAfterFrame(std::function<void()> fn) { afterFrame_ = std::move(fn); }
    // Lets text boxes and other widgets see raw keyboard events.
    void setEventHook(std::function<bool(const SDL_Event&)> fn) { eventHook_ = std::move(fn); }

    // The lifecycle as the window reports it; public so tests can drive it.
    void enterBackground();
    void enterForeground();
    void shutdown();

  private:
    void handleEvent(const SDL_Event& e);
    void touch(int phase, float px, float py);
    void cancelTouchIfDown();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdlRenderer_ = nullptr;
    SDL_Surface* canvas_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<Director> director_;
    std::function<void()> afterFrame_;
    std::function<bool(const SDL_Event&)> eventHook_;
    bool quit_ = false;
    bool background_ = false;
    bool mouseDown_ = false;
    bool terminated_ = false;
    bool sdlStarted_ = false;
    Vec2 touchStart_, touchLast_;
};

}  // namespace zb
