// The desktop application: opens the window (or, headless, a software canvas in memory), creates
// the director, pumps input and window events and runs the frame loop. Derived classes get the
// launch, background, foreground and terminate callbacks, and the keys the game may use. The left
// mouse button is one finger (touch 0), and so is the first finger on a touch screen (the mouse
// events SDL makes up from it are dropped, and further fingers are ignored while it is down).
// Gamepads come and go while the game runs; their buttons arrive as keys (PadInput). A window that is minimised, hidden or loses focus sends
// the application to the background, and showing it again brings it back. In the background the
// loop sleeps until the window system has something to say.
//
// The window can be resized and shrinks no further than a minimum; F11 and Alt+Enter switch it
// to and from desktop fullscreen (no video mode change). Its size, place and fullscreen are kept
// in the settings store when the game closes and taken up again at the next start.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/director.h"
#include "engine/key_press.h"
#include "engine/pad_input.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
union SDL_Event;

namespace zb {

struct GLContextAttrs {
    int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8;
};

enum class FullscreenChoice { Remembered, On, Off };

struct WindowConfig {
    // 0: the size the window had when the game last closed, else a 9:16 portrait window at
    // about 85% of the desktop height
    int width = 0;
    int height = 0;
    FullscreenChoice fullscreen = FullscreenChoice::Remembered;
    bool headless = false;  // no window: software drawing into memory
    std::string title = "Zabolin";
    // The window's class, matching the desktop entry's name, so that the desktop shows the
    // entry's icon and name for the running game. Empty: SDL's own.
    std::string appId;
    // A PNG the window system shows for the window (title bar, task switcher). Empty: none.
    std::string iconFile;
};

// The smallest window: the whole design width stays readable.
inline constexpr int kMinWindowWidth = 320;   // window units
inline constexpr int kMinWindowHeight = 480;  // window units

// Our own settings keys for the window, beside the game's.
inline constexpr const char* kWindowWidthKey = "WINDOW_W";
inline constexpr const char* kWindowHeightKey = "WINDOW_H";
inline constexpr const char* kWindowXKey = "WINDOW_X";
inline constexpr const char* kWindowYKey = "WINDOW_Y";
inline constexpr const char* kFullscreenKey = "FULLSCREEN";  // 1 = desktop fullscreen

// What the window system said when the game went to the background or came back; Other when
// the lifecycle was driven some other way (a test).
enum class LifecycleCause { Other, FocusLost, FocusGained, Minimised, Restored, Hidden, Shown };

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
    // A key for the game (not F11 or Alt+Enter, which belong to the window, nor Ctrl+Q, which
    // ends the program, nor other shortcuts with Ctrl, Alt or the logo key). Returns whether the
    // game used it.
    virtual bool keyPressed(const KeyPress&) { return false; }
    // The key was let go (the keyboard's Enter, Space and arrows; a pad's A and directions).
    virtual void keyReleased(const KeyPress&) {}
    // A mouse button or a finger went down in the window.
    virtual void pointerPressed() {}
    // The mouse moved over the window or a finger moved on it.
    virtual void pointerMoved() {}
    // A gamepad was unplugged.
    virtual void padRemoved() {}

    // Opens the window or canvas and the director. False with `error` set on failure.
    bool start(const WindowConfig& window, DirectorServices services, std::string& error);
    // Runs frames until the window closes, Ctrl+Q is pressed, the game asks the director to end
    // or `maxFrames` frames have run. Returns 0.
    int run(const LoopConfig& loop);
    void requestQuit() { quit_ = true; }
    Director* director() const { return director_.get(); }
    bool inBackground() const { return background_; }
    // Handles now every event the window system has waiting (a pad's button just set, say),
    // instead of at the next frame.
    void pumpEvents();
    // The gamepads' buttons as keys; the bot and tests may press them here too.
    PadInput& pad() { return pad_; }
    int padsOpen() const { return static_cast<int>(pads_.size()); }
    // Frame hook: runs after every frame that ran (reports, autoplay bookkeeping).
    void setAfterFrame(std::function<void()> fn) { afterFrame_ = std::move(fn); }
    // Runs once every turn of the loop, whether or not a frame ran (in the background too).
    void setLoopHook(std::function<void()> fn) { loopHook_ = std::move(fn); }
    // On: the window's input (keys, mouse, text) and its focus and visibility changes reach
    // nothing; it still resizes, redraws and closes. A recorded game played back is fed its
    // recorded input instead.
    void setLiveInputIgnored(bool on) { liveInputIgnored_ = on; }
    // Lets text boxes and other widgets see raw keyboard events.
    void setEventHook(std::function<bool(const SDL_Event&)> fn) { eventHook_ = std::move(fn); }

    // Desktop fullscreen on or off; remembered for the next start. Nothing happens headless.
    void setFullscreen(bool on);
    void toggleFullscreen() { setFullscreen(!isFullscreen()); }
    bool isFullscreen() const;

    // The lifecycle as the window reports it; public so tests can drive it.
    void enterBackground();
    void enterForeground();
    // Why the background or foreground callback running now was called.
    LifecycleCause lifecycleCause() const { return cause_; }
    void shutdown();

  private:
    bool openWindow(const WindowConfig& w, std::string& error);
    bool placeFullscreen(bool on);
    void setWindowIcon(const std::string& file);
    void handleEvent(const SDL_Event& e);
    static bool isLiveInput(const SDL_Event& e);
    static bool isQuitShortcut(const SDL_Event& e);
    void handleWindowEvent(const SDL_Event& e);
    void keyDown(const SDL_Event& e);
    void keyUp(const SDL_Event& e);
    void fingerEvent(const SDL_Event& e);
    void padEvent(const SDL_Event& e);
    void touch(int phase, float px, float py);
    void cancelTouchIfDown();
    // Hands the window's current size to the director and renderer.
    void followWindowSize();
    // Sleeps until an event comes (or a short while has passed), then handles what came.
    void waitInBackground();
    void rememberWindowPlace();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdlRenderer_ = nullptr;
    SDL_Surface* canvas_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<Director> director_;
    std::function<void()> afterFrame_;
    std::function<bool(const SDL_Event&)> eventHook_;
    std::function<void()> loopHook_;
    SettingsStore* settings_ = nullptr;
    bool windowManager_ = true;
    bool placedFullscreen_ = false;  // fullscreen made by placing the window (no window manager)
    // Where the window goes when it leaves fullscreen: its place before it went there.
    int windowedX_ = 0, windowedY_ = 0, windowedW_ = 0, windowedH_ = 0;
    bool quit_ = false;
    bool background_ = false;
    bool liveInputIgnored_ = false;
    LifecycleCause cause_ = LifecycleCause::Other;
    bool mouseDown_ = false;  // touch 0 is down, from the mouse or the first finger
    bool fingerDown_ = false;
    int64_t finger_ = 0;  // SDL's id of the finger that is touch 0
    PadInput pad_;
    std::vector<void*> pads_;  // the open SDL_GameControllers
    bool terminated_ = false;
    bool sdlStarted_ = false;
    Vec2 touchStart_, touchLast_;
};

}  // namespace zb
