#include "app/game_app.h"

#include "app/common_item.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "engine/settings_store.h"

namespace zabolin {
namespace {
// Warm cream, the background of the menus: the bars beside the design area are part of the room
// the game is in, never black.
constexpr zb::Color3 kLetterboxCream{0xFF, 0xF4, 0xE0};
}  // namespace

GameApp::GameApp(SceneId firstScene) : first_(firstScene) {}

GameApp::~GameApp() {
    shutdown();
}

zb::GLContextAttrs GameApp::glContextAttrs() const {
    return {8, 8, 8, 8, 24, 8};
}

bool GameApp::applicationDidFinishLaunching() {
    zb::Director* d = director();
    d->setDisplayStats(false);
    d->setAnimationInterval(1.0 / 60.0);
    d->setContentScale(2.0f);
    d->setLetterboxColor(kLetterboxCream);
    keys_ = std::make_unique<KeyRouter>(*d);
    if (launch_) launch_(*d);
    // The design resolution keeps the full width of 480 points; the height follows the window.
    CommonItem::sharedCommonItem()->m_adSpotsRegistered = false;
    // A screen started directly carries the scene code that the way to it sets.
    if (first_ == SceneId::Result || first_ == SceneId::Ranking)
        CommonItem::sharedCommonItem()->m_sceneNo = kSceneResult;
    d->runWithScene(SceneFactory::create(first_));
    return true;
}

void enterBackgroundSequence(zb::Director& d) {
    d.stopAnimation();
    // The game's pause window may open during this call and set m_isPaused.
    d.events().dispatchCustom(kEventBackground);
    CommonItem* ci = CommonItem::sharedCommonItem();
    if (!ci->m_isPaused) {
        ci->m_backgroundSec = CommonItem::getSec();
        ci->m_backgroundMarked = true;
    }
    if (ci->m_soundOff == 0) d.audio().pauseMusic();
}

void enterForegroundSequence(zb::Director& d) {
    CommonItem* ci = CommonItem::sharedCommonItem();
    // Only a background that was recorded is taken off the clocks, and only once.
    if (!ci->m_isPaused && ci->m_backgroundMarked) {
        const double away = CommonItem::getSec() - ci->m_backgroundSec;
        if (away > 0) {
            ci->m_playPausedSec += away;
            ci->m_feverPausedSec += away;
        }
    }
    ci->m_backgroundMarked = false;
    d.startAnimation();
    d.events().dispatchCustom(kEventForeground);
    // Behind the game's pause window the music waits for the window to close.
    if (ci->m_soundOff == 0 && !ci->m_isPaused) d.audio().resumeMusic();
}

void GameApp::applicationDidEnterBackground() {
    if (interruption_) interruption_(true, lifecycleCause());
    enterBackgroundSequence(*director());
}

void GameApp::applicationWillEnterForeground() {
    if (interruption_) interruption_(false, lifecycleCause());
    enterForegroundSequence(*director());
}

bool GameApp::keyPressed(const zb::KeyPress& k) {
    return keys_ && keys_->keyPressed(k);
}

void GameApp::keyReleased(const zb::KeyPress& k) {
    if (keys_) keys_->keyReleased(k);
}

void GameApp::pointerPressed() {
    if (keys_) keys_->pointerPressed();
}

void GameApp::pointerMoved() {
    if (keys_) keys_->pointerMoved();
}

void GameApp::padRemoved() {
    if (keys_) keys_->padRemoved();
}

void GameApp::applicationWillTerminate() {
    keys_.reset();  // before the director it draws in goes
    if (zb::Director* d = director()) d->settings().flush();
}

}  // namespace zabolin
