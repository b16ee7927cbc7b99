#include "game/game_scene.h"

#include <algorithm>

#include "app/common_item.h"
#include "app/motion.h"
#include "app/play_log.h"
#include "app/popup_scrim.h"
#include "app/scene_flow.h"
#include "app/sound.h"
#include "engine/action.h"
#include "engine/armature.h"
#include "engine/director.h"
#include "engine/event_dispatcher.h"
#include "engine/menu.h"
#include "engine/physics_body.h"
#include "engine/physics_world.h"
#include "engine/random.h"
#include "engine/sprite.h"
#include "engine/texture.h"

namespace zabolin {
namespace {
using rules::kCatTagBase;
using rules::kClearingTagBase;
using rules::kSlotCount;

constexpr float kRefillEverySec = 0.5f;
constexpr float kReadyAfterSec = 0.8f;
// Counted from entering, as kReadyAfterSec is. The clock starts at 0.8 + 3.0 = 3.8 seconds, so the
// first battle call comes one second into play.
constexpr float kFirstBattleAfterSec = 4.8f;
constexpr float kClockStartsAfterReadySec = 3.0f;
constexpr float kGameOverDisplayAfterSec = 1.0f;
// Counted from time-up. The banner appears after 1.0 second and takes 2.0 to drop, so the scene is
// left as it lands; a slower drop needs a larger value here.
constexpr float kGameOverAfterSec = 3.0f;
constexpr float kOutOfPitY = 10.0f;
constexpr float kMeterBackLeft = 21.0f;  // points left of the time frame's centre

// READY? pops in, holds and goes as GO! pops in; GO! holds, pulsing, and goes as the clock
// starts: each within the moments the start always had.
constexpr int kReadyGoZ = 29;
constexpr float kReadySec = 1.5f;  // READY? on screen
constexpr float kGoAfterSec = 1.5f;
constexpr float kGoSec = 1.5f;  // GO! on screen, up to the clock's start
constexpr float kSignInSec = 0.3f;
constexpr float kSignInScale = 0.4f;
constexpr float kSignOutSec = 0.25f;
constexpr float kSignOutScale = 1.35f;
constexpr float kGoPulseScale = 1.06f;
constexpr zb::Color3 kFeverPipLit{255, 0, 0};

// Over the pit and its pop-ups; the dimming goes just under it.
constexpr int kPauseWindowZ = 25;

// After the pit's five: the fever's electric effect and the bonus cats.
const char* const kFeverAnimationFiles[] = {
    "back/Denki/Denki.ExportJson",           "back/Zabolin/BNeko0/BNeko0.ExportJson",
    "back/Zabolin/BNeko1/BNeko1.ExportJson", "back/Zabolin/BNeko2/BNeko2.ExportJson",
    "back/Zabolin/BNeko3/BNeko3.ExportJson",
};

const char* const kPreloadedPictures[] = {
    "back/Mask2.png",
    "back/fback2.png",
    "back/fback1.png",
    "back/Field3.png",
    "back/Neko/Neko0.png",
    "back/Neko/Neko1.png",
    "back/Neko/Neko2.png",
    "back/Neko/Neko3.png",
    "back/Neko/MNeko0.png",
    "back/Neko/MNeko1.png",
    "back/Neko/MNeko2.png",
    "back/Neko/MNeko3.png",
    "back/Neko/HNeko0.png",
    "back/Neko/HNeko1.png",
    "back/Neko/HNeko2.png",
    "back/Neko/HNeko3.png",
    "back/Neko/Neko4.png",
    "back/Neko/Neko5.png",
    "back/Neko/MNeko4.png",
    "back/Neko/MNeko5.png",
    "back/Neko/HNeko4.png",
    "back/Neko/HNeko5.png",
    "back/Ten.png",
    "back/Bar1.png",
    "back/Bar0.png",
    "back/Denki/Denki0.png",
    "back/Denki/Denki1.png",
    "back/derete2/derete20.png",
    "back/derete2/derete21.png",
    "back/derete2/derete22.png",
};

zb::Director& director() {
    return *zb::Director::get();
}
CommonItem* common() {
    return CommonItem::sharedCommonItem();
}

// A sign's way off: it swells and fades, over its last moment on screen.
zb::ActionPtr signOut() {
    // Both actions run side by side for the same kSignOutSec, so the sign has faded out just as it
    // reaches its full swell, and the sequence can remove it next.
    return zb::spawn(zb::easeOut(zb::scaleTo(kSignOutSec, kSignOutScale)),
                     zb::fadeOut(kSignOutSec));
}
}  // namespace

// ============================================================================================
// Creation and entering
// ============================================================================================

zb::ScenePtr GameScene::createScene() {
    // The physics world has to come with the scene: enterPit fetches it through scene()->world()
    // to set gravity and speed.
    return zb::createSceneWith<GameScene>(std::make_unique<zb::PhysicsWorld>());
}

GameScene::GameScene() : PitLayer(kMeterBackLeft) {}
GameScene::~GameScene() = default;

bool GameScene::init() {
    // Comes first because it measures the screen: preloadMidPlayPictures below reads tallScreen,
    // which initPit sets.
    initPit();
    zb::EventDispatcher& ev = director().events();
    ev.addCustomListener(this, "EVENT_COME_TO_BACKGROUND_GAME", [this] { onBackground(); });
    ev.addCustomListener(this, "EVENT_COME_TO_FOREGROUND_GAME", [this] { onForeground(); });

    // addFeverNodes later creates Denki and BNeko0 to BNeko3 by name from this data, so it is
    // loaded before the layer enters and builds its nodes.
    for (const char* file : kFeverAnimationFiles) zb::ArmatureData::shared().load(file);
    preloadMidPlayPictures();

    gameStarted = isGameOver = false;
    isFever = feverCutIn = feverEnding = feverTimeUp = false;
    bonusSec = 0.0;
    zabolin::startGameMusic();
    return true;
}

// Everything a game can show later is decoded now, while the scene is built, so that no frame
// of play stops for a picture: ready/go, the fever's scenery, the pause window in this language,
// the game-over banner and the cover of the way out.
void GameScene::preloadMidPlayPictures() {
    const std::string flag = std::to_string(common()->m_notJapanese);
    std::vector<std::string> pictures(std::begin(kPreloadedPictures), std::end(kPreloadedPictures));
    for (const std::string& pic : effectPictures()) pictures.push_back(pic);
    for (const std::string& pic :
         {common()->localized("back/ready"), common()->localized("back/go"),
          common()->localized("back/Fiver"), common()->localized("back/Gameover"),
          common()->localized("button/Window"), "button/b_gback" + flag + ".png",
          "button/b_gback_p" + flag + ".png", "button/b_tback" + flag + ".png",
          "button/b_tback_P" + flag + ".png", std::string("back/mask.png")})
        pictures.push_back(pic);
    if (tallScreen) pictures.push_back("back/back1.png");
    director().textures().preloadAll(pictures);
}

void GameScene::onEnter() {
    zb::Layer::onEnter();
    // Builds the nodes first, since the timers and the update started below use the labels, pips
    // and big cats it creates.
    enterPit();
    // Runs from the moment of entering, but chkDropCnt returns at once until gameStarted is set.
    // With the clock starting at about 3.8 seconds, the first cats come with the check at about
    // 4.0.
    runAction(zb::repeatForever(
        zb::sequence(zb::delay(kRefillEverySec), zb::call([this] { chkDropCnt(); }))));
    runAction(zb::sequence(zb::delay(kReadyAfterSec), zb::call([this] { readyGo(); })));
    runAction(zb::sequence(zb::delay(kFirstBattleAfterSec), zb::call([this] { goBattle(); })));
    scheduleUpdate();
    // The key to this game's record. The record is looked up by this index at each use and tested
    // for null, so play goes on without one.
    gameIndex_ = PlayLog::shared().beginGame();
}

void GameScene::onExit() {
    PitLayer::onExit();
    // Left for the title with the pause window open: the window goes with the scene, and so
    // does the flag that keeps the music paused and the background time uncounted.
    if (isPaused) common()->m_isPaused = false;
}

// ============================================================================================
// The layout
// ============================================================================================

// The fever's bonus cats and electric effect wait hidden among the pit's nodes.
void GameScene::addFeverNodes() {
    // Called from makeGame once the big cats and the field exist, because the positions are taken
    // from them. Each bonus cat shares its big cat's place and depth; setScenery shows one set and
    // hides the other. The layer owns the nodes, and the arrays keep plain pointers.
    for (int j = 0; j < kBigCats; ++j) {
        auto a = zb::Armature::create("BNeko" + std::to_string(j));
        a->setPosition(bigCats[j]->position().x - 13, bigCats[j]->position().y - 52);
        a->play(std::to_string(j) + "Bonus");
        a->setVisible(false);
        bonusCats[j] = a.get();
        addChild(a, 19);
    }
    auto denki = zb::Armature::create("Denki");
    denki->setAnchor({0.5f, 0.0f});
    denki->setPosition(fieldBackSprite->position().x, fieldBackSprite->position().y - 7);
    denki->play("Denki");
    denki->setVisible(false);
    denkiAnim = denki.get();
    addChild(denki, 6);
}

void GameScene::addControls() {
    const float H = visibleSize.height;
    auto pause = zb::MenuItem::create("button/Itijiteisi.png", "button/Itijiteisi_Push.png",
                                      [this](zb::Node* s) { tapStop(s); });
    // Half the button's own size plus 15 puts its edges 15 points from the left and top of the
    // screen, whatever the picture's size.
    pause->setPosition(pause->contentSize().width / 2 + 15,
                       H - 15 - pause->contentSize().height / 2);
    pause->setName("pause");  // buttons carry names so the autoplay bot can find them
    addChild(zb::Menu::createWithItem(pause), 20);
}

// ============================================================================================
// Ready, go
// ============================================================================================

void GameScene::readyGo() {
    const zb::Vec2 centre{visibleSize.width / 2, pitMiddle()};
    auto ready = zb::Sprite::create(common()->localized("back/ready"));
    ready->setPosition(centre);
    ready->setScale(kSignInScale);
    addChild(ready, kReadyGoZ);
    ready->runAction(zb::sequence(zb::backOut(zb::scaleTo(kSignInSec, 1.0f)),
                                  zb::delay(kReadySec - kSignInSec - kSignOutSec), signOut(),
                                  zb::removeSelf()));
    auto go = zb::Sprite::create(common()->localized("back/go"));
    go->setPosition(centre);
    go->setScale(0);
    addChild(go, kReadyGoZ);
    const float pulse = (kGoSec - kSignInSec - kSignOutSec) / 2;
    go->runAction(zb::sequence(zb::delay(kGoAfterSec), zb::backOut(zb::scaleTo(kSignInSec, 1.0f)),
                               zb::scaleTo(pulse, kGoPulseScale), zb::scaleTo(pulse, 1.0f),
                               signOut(), zb::removeSelf()));
    runAction(
        zb::sequence(zb::delay(kClockStartsAfterReadySec), zb::call([this] { startPlayClock(); })));
}

// The paused totals live in the shared CommonItem and may hold an earlier game's seconds, so they
// are zeroed with the new start time. Setting gameStarted then opens the gates for touches,
// refills, the clock and the pause button.
void GameScene::startPlayClock() {
    CommonItem* ci = common();
    ci->m_playStartSec = CommonItem::getSec();
    ci->m_playPausedSec = 0;
    ci->m_feverPausedSec = 0;
    gameStarted = true;
}

double GameScene::playElapsed() const {
    if (!gameStarted) return 0;
    const CommonItem* ci = common();
    // Started at 100 with 8 seconds paused, a reading of 130 gives 22. An open pause is not yet in
    // the paused total, as stopTap adds it on closing, so the value runs on meanwhile; update does
    // not tick the clock then.
    return CommonItem::getSec() - ci->m_playStartSec - ci->m_playPausedSec;
}

// ============================================================================================
// The pit: refilling it
// ============================================================================================

void GameScene::chkDropCnt() {
    // No refill during the cut-in or the fever's end: feverStart and feverEndReset empty the pit
    // when those are over, and new cats would be swept away with the rest.
    if (!gameStarted || isGameOver || feverCutIn || feverEnding) return;
    // Zero means the slot is taken; a free slot holds its tag, which is at least 1000, so the two
    // cannot be confused.
    freeTags.fill(0);
    auto outOfPit = [this](zb::Node* n) {
        const zb::Vec2 p = n->position();
        return p.y < kOutOfPitY || p.x < 0 || p.x > visibleSize.width;
    };
    // A slot the drawn chain still names (or marks as reachable) waits for the chain to end:
    // a new cat under the same tag would be taken for the one that fell out.
    auto heldByChain = [this](int tag) {
        if (!isChaining) return false;
        return std::find(chainTags.begin(), chainTags.end(), tag) != chainTags.end() ||
               std::find(markedTags.begin(), markedTags.end(), tag) != markedTags.end();
    };
    // A slot can be held by a live cat or by a let-go one still clearing: for slot 3 those are
    // tags 1003 and 803. It is free when both are gone, so a new cat released early cannot share
    // the clearing tag of the old one.
    for (int i = 0; i < kSlotCount; ++i) {
        const int tag = kCatTagBase + i;
        zb::Node* a = getChildByTag(tag);
        zb::Node* b = getChildByTag(kClearingTagBase + i);
        if (a && outOfPit(a)) {
            removeChild(a);
            a = nullptr;
        } else if (!a && b && outOfPit(b)) {
            removeChild(b);
            b = nullptr;
        }
        if (!a && !b && !heldByChain(tag)) freeTags[i] = tag;
    }
    createDrop();
}

// Slot and spawn point are separate: k counts the free slots met so far and picks the point. Free
// slots 2, 7 and 20 use points 0, 1 and 2, so the cats of one refill start at different points,
// the lowest rows first.
void GameScene::createDrop() {
    int k = 0;
    for (int j = 0; j < kSlotCount; ++j) {
        if (freeTags[j] == 0) continue;
        const uint32_t r = director().random().next32();
        // The low bits pick the kind: r = 6 gives 6 & 3 = 2 in normal play and 4 + 0 = 4 in the
        // fever. The fever's kinds are 4 and 5, which have no big cat to hit.
        const int kind = isFever ? 4 + static_cast<int>(r & 1u) : static_cast<int>(r & 3u);
        dropCat(j, kind, k);
        ++k;
    }
}

// ============================================================================================
// Touches: chains while the clock runs
// ============================================================================================

void GameScene::onTouchesBegan(const std::vector<zb::Touch>& touches) {
    // The isChaining test keeps a second finger from restarting a chain that is being drawn, since
    // startChain clears the tag lists.
    if (isPaused || isGameOver || feverCutIn || isChaining || feverEnding || !gameStarted) return;
    startChain(touches);
}

void GameScene::onTouchesMoved(const std::vector<zb::Touch>& touches) {
    // Pausing needs no test here: stopTap ends a drawn chain before the window opens, and
    // onTouchesBegan starts none while it is open.
    if (!isChaining || isGameOver) return;
    moveChain(touches);
}

void GameScene::onTouchesEnded(const std::vector<zb::Touch>& touches) {
    if (!isChaining || isGameOver || touches.empty()) return;
    releaseChain();
}

// A release that follows the fever clock's end ends the fever; a bonus hit counts toward the
// next fever, and the battle's last target starts the next battle; long chains buy time.
void GameScene::judgeRelease(Release& r) {
    // Settled before anything else, so that clearsTogether and chainReleased, which run later in
    // the same release, already see feverEnding. isFever stays true until feverEndReset, so this
    // chain scores no bonus hit.
    if (feverTimeUp) {
        feverEnding = true;
        feverTimeUp = false;
    }
    if (!isFever && hitsBigCat(r)) {
        countBonusHit(r);
        if (feverCount == rules::kFeverPips) {
            // Set at the release, though goFever runs only after the strike has played. The flag
            // holds the clock, touches and refills in between, and makes clearsTogether treat this
            // chain as normal play.
            feverCutIn = isFever = true;
            feverCount = 0;
            r.feverStarts = true;
        }
        // When the tenth pip and the battle's last target fall to one chain, bonusStrikeOver
        // starts no battle because isFever is set; feverEndReset finds the targets still zero and
        // starts it then.
        if (std::all_of(battleTargets.begin(), battleTargets.end(), [](int t) { return t == 0; })) {
            inBattle = false;
            r.allTargetsHit = true;
        }
    }
    r.creditSec = rules::timeCredit(r.n);
    if (r.creditSec > 0) {
        bonusSec += r.creditSec;
        popup("+" + std::to_string(r.creditSec) + "sec", 22, {290, visibleSize.height - 60});
    }
}

// Cleared cats stay as invisible static bodies until all of them go together (normal play);
// in a running fever, and in the release that ends one, each goes as its effect plays.
bool GameScene::clearsTogether() const {
    // Normal play and the cut-in give true, a running or ending fever false. freezeAndClear asks
    // after judgeRelease, so a flag changed by this very release counts for its own cats.
    return (!isFever || feverCutIn) && !feverEnding;
}

void GameScene::chainReleased(const Release& r) {
    if (GameRecord* g = PlayLog::shared().game(gameIndex_))
        g->chains.push_back({r.n, r.kind, r.points, r.creditSec, r.bonusHit, r.hidden});
    if (feverEnding)
        runAction(zb::sequence(zb::delay(static_cast<float>(r.n * 0.1) + 1.0f),
                               zb::call([this] { feverEndReset(); })));
}

void GameScene::bonusStrikeOver(const Release& r) {
    if (r.allTargetsHit && !isFever)
        runAction(zb::sequence(zb::delay(1.0f), zb::call([this] { goBattle(); })));
    if (r.feverStarts) goFever();
}

// ============================================================================================
// The clock and the fever
// ============================================================================================

void GameScene::update(float) {
    // Ahead of the gate, so the shown score goes on rolling to its final value during a pause, the
    // cut-in and after time-up.
    rollScoreLabel();
    if (isGameOver || !gameStarted || isPaused || feverCutIn || feverEnding) return;
    if (isChaining) chainUpkeep();
    tickClock();
    // tickClock may just have called timeUp, and the fever's pips must not change after that.
    if (isGameOver) return;
    if (isFever && !feverCutIn && !feverEnding) tickFeverPips();
}

// The bar's width is the fraction left, kept between 0 and 1. Ending takes a value below 0: 70
// seconds played with 12 credited leaves 1 - 58 / 60, about 0.03, and play goes on.
void GameScene::tickClock() {
    const double elapsed = playElapsed();
    float r = rules::remainingFraction(elapsed, bonusSec);
    if (r < 0) {
        r = 0;
        timeUp();
    } else if (r >= 1) {
        r = 1;
        // Credit beyond a full bar is dropped, not saved up: with 3 seconds played and 5 credited
        // the fraction is above 1, so the credit is cut to 3 and the bar drains again at once.
        bonusSec = elapsed;
    }
    timeBar->setScaleXY(r, 1.0f);
}

void GameScene::tickFeverPips() {
    // The fever has its own start and paused total, so time in the pause window does not use it
    // up.
    const double f = CommonItem::getSec() - feverStartSec - common()->m_feverPausedSec;
    // Pips go out from the last to the first, one per 1.5 seconds: at f = 4.6 the indices 9, 8 and
    // 7 are hidden, and index 0 goes at 15.0.
    for (int j = 0; j < rules::kFeverPips; ++j)
        if ((j + 1) * rules::kFeverPipSeconds <= f && feverPips[9 - j]->visible())
            feverPips[9 - j]->setVisible(false);
    // Only a mark: the fever lasts until judgeRelease sees it at the next let-go chain.
    if (f > rules::kFeverSeconds) feverTimeUp = true;
}

void GameScene::goFever() {
    const float W = visibleSize.width, H = visibleSize.height;
    cutinStartSec = CommonItem::getSec();
    cutinPausedAtStart = common()->m_playPausedSec;
    auto cover = zb::Sprite::create("back/Mask2.png");
    cover->setPosition(W / 2, H / 2);
    cover->setOpacity(0);
    addChild(cover, 23);
    cover->runAction(zb::sequence(zb::fadeIn(0.3f), zb::delay(1.5f), zb::removeSelf()));
    auto banner = zb::Sprite::create(common()->localized("back/Fiver"));
    banner->setPosition(W / 2, pitMiddle());
    banner->setScale(0);
    addChild(banner, 24);
    banner->runAction(zb::sequence(
        zb::bounceOut(zb::scaleTo(0.5f, 1.0f)), zb::delay(1.3f), zb::call([this] { feverStart(); }),
        zb::spawn(zb::scaleTo(0.3f, 8.0f), zb::fadeOut(0.3f)), zb::removeSelf()));
    switchGameMusic(true);
    soundPlay("sound/cutin.ogg");
    soundPlay("sound/kiran.ogg");
}

void GameScene::setScenery(bool fever) {
    if (backSprite) backSprite->setTexture(fever ? "back/back1.png" : "back/back0.png");
    fieldBackSprite->setTexture(fever ? "back/fback2.png" : "back/Field1.png");
    fieldFrontSprite->setTexture(fever ? "back/fback1.png" : "back/Field0.png");
    fieldTopSprite->setTexture(fever ? "back/Field3.png" : "back/Field2.png");
    denkiAnim->setVisible(fever);
    for (int i = 0; i < kBigCats; ++i) {
        bonusCats[i]->setVisible(fever);
        bigCats[i]->setVisible(!fever);
    }
}

void GameScene::feverStart() {
    removeAllCats();
    // The meter flashes through the fever; on a still screen it stays lit in the flash's colour.
    const bool still = reducedMotion(director().settings());
    for (zb::Sprite* pip : feverPips) {
        if (still)
            pip->setColor(kFeverPipLit);
        else
            pip->runAction(zb::repeatForever(
                zb::sequence(zb::tintTo(0.2f, kFeverPipLit), zb::tintTo(0.2f, zb::kWhite))));
    }
    setScenery(true);
    // The whole cut-in, a trip to the background during it included, is off the play clock,
    // counted once.
    CommonItem* ci = common();
    ci->m_playPausedSec = cutinPausedAtStart + (CommonItem::getSec() - cutinStartSec);
    feverStartSec = CommonItem::getSec();
    ci->m_feverPausedSec = 0;
    feverEnding = false;
    feverCutIn = false;
    if (GameRecord* g = PlayLog::shared().game(gameIndex_))
        g->fevers.push_back({playElapsed(), -1});
}

void GameScene::feverEndReset() {
    removeAllCats();
    setScenery(false);
    for (zb::Sprite* pip : feverPips) {
        pip->setVisible(false);
        // The endless tinting must stop before the colour is put back, or it would go on changing
        // the pip.
        pip->stopAllActions();
        pip->setColor(zb::kWhite);
    }
    // A battle that was unfinished when the fever began is carried on with its remaining targets;
    // a new one starts if none are left.
    if (std::all_of(battleTargets.begin(), battleTargets.end(), [](int t) { return t == 0; }))
        inBattle = false;
    if (!inBattle) runAction(zb::sequence(zb::delay(1.0f), zb::call([this] { goBattle(); })));
    switchGameMusic(false);
    isFever = false;
    feverEnding = false;
    if (GameRecord* g = PlayLog::shared().game(gameIndex_); g && !g->fevers.empty())
        g->fevers.back().endSec = playElapsed();
}

// ============================================================================================
// Time up and game over
// ============================================================================================

void GameScene::setCatBodiesEnabled(bool on) {
    // Reaches live cats only. Those being cleared carry tags from 800 and were made static in
    // freezeAndClear, so they hold still anyway.
    for (int i = 0; i < kSlotCount; ++i)
        if (zb::Node* c = getChildByTag(kCatTagBase + i))
            if (zb::PhysicsBody* b = c->physicsBody()) b->setEnabled(on);
}

void GameScene::timeUp() {
    isGameOver = true;
    // Everything stops where it is, the pop-ups and effects in flight too, under the banner:
    // the clearings not yet begun do not begin.
    stopAllActions();
    for (const auto& child : children()) child->pause();
    setCatBodiesEnabled(false);
    prepareScene(FlowEvent::GameOver);  // the result's pictures decode while the banner shows
    playTimeUpSound();
    if (GameRecord* g = PlayLog::shared().game(gameIndex_)) {
        g->playSec = playElapsed();
        if (!g->fevers.empty() && g->fevers.back().endSec < 0) g->fevers.back().endSec = g->playSec;
    }
    const float W = visibleSize.width, H = visibleSize.height;
    runAction(
        zb::sequence(zb::delay(kGameOverDisplayAfterSec), zb::call([this, W, H] {
                         auto mask = zb::Sprite::create("back/Mask2.png");
                         mask->setPosition(W / 2, H / 2);
                         mask->setOpacity(0);
                         addChild(mask, 100);
                         mask->runAction(zb::fadeIn(0.3f));
                         auto banner = zb::Sprite::create(common()->localized("back/Gameover"));
                         banner->setPosition(W / 2, H + 200);
                         addChild(banner, 200);
                         banner->runAction(zb::bounceOut(zb::moveTo(2.0f, {W / 2, pitMiddle()})));
                         soundPlay("sound/end2.ogg");
                     })));
    runAction(zb::sequence(zb::delay(kGameOverAfterSec), zb::call([this] { gameOver(); })));
}

void GameScene::gameOver() {
    CommonItem* ci = common();
    // Stored in the shared item before the change of scene, since this scene and its score go with
    // it. Leaving through the pause window does not pass here.
    ci->m_lastScore = score;
    if (GameRecord* g = PlayLog::shared().game(gameIndex_)) {
        g->score = score;
        g->finished = true;
    }
    goToScene(this, FlowEvent::GameOver);
}

// ============================================================================================
// The pause window and the trips to the background
// ============================================================================================

void GameScene::tapStop(zb::Node*) {
    // With the window open the button does nothing: a second pause would be charged twice.
    if (tapLock || isChaining || isPaused || !gameStarted || isGameOver || feverCutIn ||
        feverEnding)
        return;
    tapLock = true;
    CommonItem* ci = common();
    // stopTap does not note the start itself but measures from this value when it closes the
    // window, so its callers set it before opening.
    ci->m_pauseStartSec = CommonItem::getSec();
    ci->m_isPaused = true;
    stopTap();
    tapLock = false;
}

void GameScene::stopTap() {
    if (!gameStarted || isGameOver || feverCutIn || feverEnding) return;
    soundPlay(kButtonSound);
    CommonItem* ci = common();
    if (!isPaused) {
        if (isChaining) endTap();
        for (const auto& child : children()) child->pause();
        showPassingNodes(false);
        setCatBodiesEnabled(false);
        const float W = visibleSize.width, H = visibleSize.height;
        const std::string flag = std::to_string(ci->m_notJapanese);
        pauseScrim = addPopupScrim(this, kPauseWindowZ);
        auto window = zb::Sprite::create(common()->localized("button/Window"));
        window->setPosition(W / 2, H / 2);
        pauseWindow = window.get();
        addChild(window, kPauseWindowZ);
        auto resume = zb::MenuItem::create("button/b_gback" + flag + ".png",
                                           "button/b_gback_p" + flag + ".png",
                                           [this](zb::Node* s) { tapBackGame(s); });
        resume->setPosition(W / 2, H / 2 - resume->contentSize().height / 2 - 10);
        resume->setName("resume");
        auto rm = zb::Menu::createWithItem(resume);
        resumeMenu = rm.get();
        addChild(rm, 26);
        auto title = zb::MenuItem::create("button/b_tback" + flag + ".png",
                                          "button/b_tback_P" + flag + ".png",
                                          [this](zb::Node* s) { tapBackStage(s); });
        title->setPosition(W / 2, H / 2 + title->contentSize().height / 2 + 10);
        auto tm = zb::Menu::createWithItem(title);
        titleMenu = tm.get();
        addChild(tm, 27);
        pauseMusicIfSoundOn();
        isPaused = true;
        return;
    }
    resume();
    for (const auto& child : children()) child->resume();
    showPassingNodes(true);
    setCatBodiesEnabled(true);
    for (zb::Node* n : {pauseScrim, pauseWindow, static_cast<zb::Node*>(resumeMenu),
                        static_cast<zb::Node*>(titleMenu)})
        if (n) n->removeFromParent();
    pauseScrim = nullptr;
    pauseWindow = nullptr;
    resumeMenu = titleMenu = nullptr;
    resumeMusicIfSoundOn();
    const double d = CommonItem::getSec() - ci->m_pauseStartSec;
    ci->m_playPausedSec += d;
    ci->m_feverPausedSec += d;
    ci->m_isPaused = false;
    isPaused = false;
}

void GameScene::tapBackGame(zb::Node*) {
    if (tapLock) return;
    tapLock = true;
    soundPlay(kButtonSound);
    stopTap();
    tapLock = false;
}

void GameScene::tapBackStage(zb::Node*) {
    if (tapLock) return;
    tapLock = true;  // for good: every button of the scene is dead from now on
    // The window stays open and isPaused stays true; onExit relies on that to clear the shared
    // pause flag.
    goToScene(this, FlowEvent::PauseBackToTitle);
}

void GameScene::onBackground() {
    if (!isPaused) {
        CommonItem* ci = common();
        // Guarded by isPaused, so going to the background with the window open keeps the first
        // start time and the whole stop is charged as one.
        ci->m_pauseStartSec = CommonItem::getSec();
        ci->m_isPaused = true;
        stopTap();
        // When the window may not open (before go, after time-up, in the cut-in or the fever's
        // end) the trip is left to the application's own accounting; a pause flag left set
        // here would never be cleared.
        if (!isPaused) ci->m_isPaused = false;
    }
    setCatBodiesEnabled(false);
}

void GameScene::onForeground() {
    setCatBodiesEnabled(true);
}

}  // namespace zabolin
