// The director runs the frame loop's work for one frame at a time, on one thread, in this order:
// queued scene change, HTTP replies, scheduler (actions, updates, timers), the scene's physics,
// drawing. It owns the scheduler, the event dispatcher and the picture and font caches, and
// holds the back ends (clock, random, settings, host, audio, HTTP pump) that the application
// gives it. One director exists at a time; Director::get() finds it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/event_dispatcher.h"
#include "engine/label.h"
#include "engine/scene.h"
#include "engine/scheduler.h"
#include "engine/texture.h"

namespace zb {

class Audio;
class Clock;
class Host;
class Http;
class Random;
class Renderer;
class SettingsStore;

inline constexpr float kDesignWidth = 480.0f;       // points
inline constexpr float kMinDesignHeight = 640.0f;   // points; shorter windows are letterboxed
inline constexpr float kMaxDesignHeight = 1136.0f;  // points; taller windows are letterboxed

struct DirectorServices {
    Clock* clock = nullptr;
    Random* random = nullptr;
    SettingsStore* settings = nullptr;
    Host* host = nullptr;
    Audio* audio = nullptr;
    Renderer* renderer = nullptr;  // null: nothing is drawn (logic tests)
    std::string assetRoot;
    Http* http = nullptr;  // null: no score server in this run
};

// What one frame cost, in milliseconds of the steady clock. `present` waits for the display.
struct FramePhases {
    double input = 0, http = 0, update = 0, physics = 0, render = 0, present = 0;
    double startMs = 0;  // when the frame began (its input included), on the steady clock
    // The frame thread's own CPU time in the HTTP phase: what handling replies cost, whatever
    // else the machine was running meanwhile.
    double httpCpu = 0;
};

// The desktop window the game is shown in, as the window system last reported it.
struct WindowInfo {
    int width = 0, height = 0;            // window units
    int pixelWidth = 0, pixelHeight = 0;  // what the drawing fills (more on a HiDPI screen)
    bool fullscreen = false;
};

// Points in a frame where a measuring tool (--bench) may do work of its own: around the physics
// step (the drawing comes right after it) and before present. The time spent there is left out
// of the frame's phases.
enum class FrameStage { BeforePhysics, AfterPhysics, AfterRender };

class Director {
  public:
    explicit Director(DirectorServices services);
    ~Director();
    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;
    static Director* get();

    // --- screen ------------------------------------------------------------------------------
    // The window's pixel size: the visible height follows its aspect at design width 480.
    void setFrameSize(int pixelWidth, int pixelHeight);
    // What a screen made now is laid out for.
    Size visibleSize() const { return visible_; }
    // What the running screen was laid out for: a window reshaped under it letterboxes that
    // size, and the next screen takes up the new one.
    Size sceneSize() const;
    Vec2 visibleOrigin() const { return {0, 0}; }
    float contentScale() const { return contentScale_; }
    void setContentScale(float s) { contentScale_ = s; }
    double animationInterval() const { return interval_; }
    void setAnimationInterval(double seconds) { interval_ = seconds; }
    void setDisplayStats(bool on) { displayStats_ = on; }
    // The bars beside or above the design area when the window's shape does not fit it.
    void setLetterboxColor(Color3 c) { letterbox_ = c; }
    Color3 letterboxColor() const { return letterbox_; }
    // Keeps the visible size at `size` whatever the window's shape (the window letterboxes it):
    // a recorded game is played again at the size it was laid out for. Nothing: follow the
    // window again.
    void lockVisibleSize(std::optional<Size> size);
    // Off: every frame still lays the tree out (the touches follow its draw order) but draws and
    // presents nothing. A recorded game played headless needs no pictures. Screenshots still
    // draw.
    void setDrawing(bool on) { drawing_ = on; }
    bool drawing() const { return drawing_; }
    // Absent headless and in tests: no window.
    void setWindowInfo(std::optional<WindowInfo> w) { window_ = w; }
    const std::optional<WindowInfo>& windowInfo() const { return window_; }

    // --- scenes ------------------------------------------------------------------------------
    void runWithScene(ScenePtr scene);
    // Takes effect between frames; a TransitionFadeTiles runs the change as a tiled fade.
    void replaceScene(ScenePtr scene);
    Scene* runningScene() const { return running_.get(); }
    bool hasPendingScene() const { return pending_ != nullptr; }
    // The scene the player is in: during a transition, the incoming one.
    Scene* currentScene() const;
    const std::vector<std::string>& scenesEntered() const { return entered_; }
    void finishTransition(Scene* transition);
    // Runs `fn` with every finished HTTP reply at the start of a frame.
    void setHttpPump(std::function<void()> fn) { httpPump_ = std::move(fn); }

    // --- the frame loop ------------------------------------------------------------------------
    // Stopped: mainLoop does nothing, no frame, action or timer runs.
    void stopAnimation() { stopped_ = true; }
    void startAnimation();
    bool isAnimating() const { return !stopped_; }
    // The game asks for the program to end, as the window's close button does; the loop ends
    // before the next frame.
    void requestEnd() { endRequested_ = true; }
    bool endRequested() const { return endRequested_; }
    // One frame. Returns false when stopped. `inputSec` is what the caller spent on input.
    bool mainLoop(double inputSec = 0);
    uint64_t frames() const { return frames_; }
    const FramePhases& lastPhases() const { return phases_; }
    // The time step of the frame running now (or of the last one), in seconds.
    float frameDelta() const { return dt_; }
    // Called at each FrameStage of every frame; null for none.
    void setFrameHook(std::function<void(FrameStage)> fn) { frameHook_ = std::move(fn); }
    // Called right after every present and counted in it: waiting there for the drawing to be
    // finished puts the rasterising into the frame's figures.
    void setAfterPresent(std::function<void()> fn) { afterPresent_ = std::move(fn); }
    // Draws the current tree without advancing time (screenshots, expose events).
    void render();
    // Called before every drawing of the tree (the keyboard's focus marks its node); null: none.
    void setBeforeDraw(std::function<void(Renderer&)> fn) { beforeDraw_ = std::move(fn); }
    bool saveScreenshot(const std::string& path);
    // Touch input in window pixels; converted to design points here.
    Vec2 pixelToDesign(float px, float py) const;

    // --- services ------------------------------------------------------------------------------
    Scheduler& scheduler() { return scheduler_; }
    EventDispatcher& events() { return events_; }
    TextureCache& textures() { return textures_; }
    FontCache& fonts() { return fonts_; }
    Clock& clock() { return *services_.clock; }
    Random& random() { return *services_.random; }
    SettingsStore& settings() { return *services_.settings; }
    Host& host() { return *services_.host; }
    Audio& audio() { return *services_.audio; }
    // Null in a build or test that talks to no server.
    Http* http() { return services_.http; }
    Renderer* renderer() const { return services_.renderer; }

  private:
    void applyPendingScene();
    // Maps the running screen's size onto the window's pixels. With `settle`, the pictures are
    // made again at the new density only once the window has kept its size a moment (a window
    // dragged bigger changes size every frame; meanwhile the old pictures are drawn scaled).
    void applyOutput(bool settle);
    // Gives every node of the running tree its draw order (and transforms) for this frame.
    void prepareTree();
    void drawTree();
    // Runs the frame hook at `stage`; returns the time after it, where the next phase starts.
    double atStage(FrameStage stage, double now);
    void enterScene(ScenePtr scene);

    DirectorServices services_;
    // Declared before the node trees so that they outlive every node.
    Scheduler scheduler_;
    EventDispatcher events_;
    TextureCache textures_;
    FontCache fonts_;
    Size visible_{kDesignWidth, 854.0f};
    int pixelWidth_ = 0, pixelHeight_ = 0;
    float densitySettle_ = 0;  // seconds until the pictures follow the window's density
    float contentScale_ = 2.0f;
    double interval_ = 1.0 / 60.0;
    bool displayStats_ = false;
    bool drawing_ = true;
    std::optional<Size> lockedVisible_;
    Color3 letterbox_ = kBlack;
    std::optional<WindowInfo> window_;
    std::function<void(Renderer&)> beforeDraw_;
    ScenePtr running_, pending_;
    std::vector<std::string> entered_;
    std::function<void()> httpPump_;
    bool stopped_ = false;
    bool endRequested_ = false;
    bool restartClock_ = true;
    double lastTime_ = 0;
    float dt_ = 0;
    uint64_t frames_ = 0;
    FramePhases phases_;
    std::function<void(FrameStage)> frameHook_;
    std::function<void()> afterPresent_;
    Director* previous_ = nullptr;
};

// How long a window keeps its size before the pictures are made again for it.
inline constexpr float kDensitySettleSec = 0.3f;

// The longest frame the game is told about: a hitch longer than this is cut short, so timers
// and the physics accumulator never take one enormous step.
inline constexpr float kMaxFrameDelta = 0.25f;  // seconds

}  // namespace zb
