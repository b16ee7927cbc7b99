// The application object: sets up the screen (480 points wide, 60 frames a second, pictures at
// twice the pixel density), starts the first scene, and turns the window going to the
// background and coming back into the two events the game scene listens to, keeping the shared
// clocks free of the time spent away.
#pragma once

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

  private:
    SceneId first_;
};

// The lifecycle steps themselves, usable without a window (tests drive them directly).
void enterBackgroundSequence(zb::Director& d);
void enterForegroundSequence(zb::Director& d);

}  // namespace zabolin
