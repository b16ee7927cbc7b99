// The application object: sets up the screen (480 points wide, 60 frames a second, pictures at
// twice the pixel density, bars in the menus' cream where the window's shape does not fit),
// starts the first scene, turns the window going to the background and coming back into the two
// events the game scene listens to, keeping the shared clocks free of the time spent away, and
// hands the keys to the game's key router.
#pragma once

#include <functional>
#include <memory>

#include "app/key_router.h"
#include "app/scene_factory.h"
#include "engine/application.h"

namespace zabolin {

inline constexpr const char* kEventBackground = "EVENT_COME_TO_BACKGROUND_GAME";
inline constexpr const char* kEventForeground = "EVENT_COME_TO_FOREGROUND_GAME";

class GameApp : public zb::Application {
  public:
    explicit GameApp(SceneId firstScene = SceneId::Logo);
    ~GameApp() override;

    zb::GLContextAttrs glContextAttrs() const override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationWillTerminate() override;
    bool keyPressed(const zb::KeyPress& k) override;
    void keyReleased(const zb::KeyPress& k) override;
    void pointerPressed() override;
    void pointerMoved() override;
    void padRemoved() override;
    // The keys of the running game; null before the launch.
    KeyRouter* keys() const { return keys_.get(); }
    // Called as the game goes to the background (true) or comes back (false), before the game
    // hears of it: the recorder notes it and takes the clock's reading for it.
    using InterruptionHook = std::function<void(bool toBackground, zb::LifecycleCause cause)>;
    void setInterruptionHook(InterruptionHook fn) { interruption_ = std::move(fn); }
    // Runs once the director is set up, before the first scene is made (a replay fixes the
    // screen size there).
    void setLaunchHook(std::function<void(zb::Director&)> fn) { launch_ = std::move(fn); }

  private:
    SceneId first_;
    InterruptionHook interruption_;
    std::function<void(zb::Director&)> launch_;
    std::unique_ptr<KeyRouter> keys_;
};

// The lifecycle steps themselves, usable without a window (tests drive them directly).
void enterBackgroundSequence(zb::Director& d);
void enterForegroundSequence(zb::Director& d);

}  // namespace zabolin
