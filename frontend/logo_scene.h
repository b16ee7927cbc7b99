// The first screen of every run: the studio logo animation in the middle of the screen. When
// the animation reports its first movement event the logo moves on to the title, once, after
// the full-screen advertisement on Japanese devices. A fallback timer moves on as well, so a
// missing or broken animation never keeps the player on the logo.
#pragma once

#include <string>

#include "engine/armature.h"
#include "engine/scene.h"

namespace zabolin {

class LogoScene : public zb::Layer {
  public:
    static zb::ScenePtr createScene();
    LogoScene();
    ~LogoScene() override;

    bool init();

    zb::Armature* rogoAnim = nullptr;

  private:
    void onMovementEvent(zb::Armature* armature, zb::MovementEvent kind,
                         const std::string& movement);
    void handOver();
    // How long the logo may stay up before the fallback moves on.
    double fallbackSec() const;

    bool handedOver_ = false;
};

inline constexpr const char* kLogoAnimationFile = "Rogo/Rogo.ExportJson";
inline constexpr const char* kLogoArmature = "Rogo";
inline constexpr const char* kLogoMovement = "Rogo";
inline constexpr float kLogoScale = 1.5f;
// Beyond the movement's own length (blend-in and frames), the fallback waits this much more,
// and never longer than the longest a logo may stay up.
inline constexpr double kLogoFallbackMarginSec = 1.0;
inline constexpr double kLogoLongestSec = 6.0;

}  // namespace zabolin
