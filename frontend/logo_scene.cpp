/*
 * Builds a screen around one armature and gives it a single exit. init() starts the movement, then
 * arms two triggers: the movement listener and a delayed action. Whichever fires first reaches
 * handOver(), which shows the advertisement and then changes scene.
 */
#include "frontend/logo_scene.h"

#include <algorithm>

#include "app/scene_flow.h"
#include "engine/action.h"
#include "engine/director.h"
#include "native/ad_spots.h"

namespace zabolin {

zb::ScenePtr LogoScene::createScene() {
    return zb::createSceneWith<LogoScene>();
}

LogoScene::LogoScene() = default;
LogoScene::~LogoScene() = default;

bool LogoScene::init() {
    const zb::Size vs = zb::Director::get()->visibleSize();
    zb::ArmatureData::shared().load(kLogoAnimationFile);
    auto anim = zb::Armature::create(kLogoArmature);
    rogoAnim = anim.get();
    // The file's own blend-in time and loop setting.
    rogoAnim->play(kLogoMovement);
    rogoAnim->setScale(kLogoScale);
    rogoAnim->setMovementEventListener([this](zb::Armature* a, zb::MovementEvent e,
                                              const std::string& m) { onMovementEvent(a, e, m); });
    rogoAnim->setPosition(vs.width / 2, vs.height / 2);
    addChild(anim);
    // fallbackSec() asks whether the armature is playing, so this has to come after play(); before
    // it the delay would be 0.
    runAction(zb::sequence(zb::delay(static_cast<float>(fallbackSec())),
                           zb::call([this] { handOver(); })));
    return true;
}

double LogoScene::fallbackSec() const {
    if (!rogoAnim->isPlaying()) return 0.0;  // nothing to show: on at the next frame
    auto def = zb::ArmatureData::shared().find(kLogoArmature);
    const zb::MovementDef* m = def ? def->movement(kLogoMovement) : nullptr;
    // Without a movement definition frames is 0, which leaves just the 1.0 s margin; a long
    // movement is capped at 6.0 s.
    const int frames = m ? m->durationTo + m->duration : 0;
    return std::min(frames / zb::kAnimationFramesPerSecond + kLogoFallbackMarginSec,
                    kLogoLongestSec);
}

// Any kind of event, of any movement, moves on: the first one the runtime reports.
void LogoScene::onMovementEvent(zb::Armature*, zb::MovementEvent, const std::string&) {
    handOver();
}

void LogoScene::handOver() {
    // Later movement events can call this again, so the flag is set before anything else happens.
    if (handedOver_) return;
    handedOver_ = true;
    stopAllActions();
    showLogoAd();
    goToScene(this, FlowEvent::LogoFinished);
}

}  // namespace zabolin
