#include "tutorial/tutoreal.h"

#include <algorithm>

#include "app/common_item.h"
#include "app/play_log.h"
#include "app/scene_flow.h"
#include "app/screen_layout.h"
#include "app/sound.h"
#include "engine/action.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/physics_world.h"
#include "engine/sprite.h"
#include "engine/texture.h"

namespace zabolin {
namespace {
constexpr float kMeterBackLeft = 26.0f;  // points left of the time frame's centre
constexpr const char* kPageSound = "sound/pageChg.ogg";
constexpr const char* kDimming = "back/Mask2.png";
constexpr float kPageTapsAfterSec = 1.0f;  // a page shown or changed takes taps after this
constexpr float kPlayAfterHideSec = 0.3f;  // the page gone, cats may be touched after this
constexpr float kPageInSec = 0.3f;         // the page bounces up
constexpr float kPageOutSec = 0.1f;        // the page shrinks away
constexpr float kPageSwapSec = 0.1f;       // between the old page gone and the new one up
constexpr float kMaskFadeSec = 0.3f;
// The keys' line under the page: white on the dimmed pit, with a brown edge, as large as the
// page's own small print.
constexpr float kHintSize = 19.0f;
constexpr float kHintGap = 22.0f;  // points from the page's lower edge to the line's middle
constexpr zb::Color3 kHintOutline{138, 100, 74};

CommonItem* common() {
    return CommonItem::sharedCommonItem();
}
}  // namespace

zb::ScenePtr Tutoreal::createScene() {
    return zb::createSceneWith<Tutoreal>(std::make_unique<zb::PhysicsWorld>());
}

Tutoreal::Tutoreal() : PitLayer(kMeterBackLeft) {}
Tutoreal::~Tutoreal() = default;

std::string Tutoreal::pagePicture(int page, int notJapanese) {
    return "back/Gamesetumei/setumei" + std::to_string(page) + std::to_string(notJapanese) + ".png";
}

// ============================================================================================
// Creation and entering
// ============================================================================================

bool Tutoreal::init() {
    initPit();
    // The pages of this device's language are read now, so that turning one reads no file.
    zb::TextureCache& tc = zb::Director::get()->textures();
    std::vector<std::string> pictures{kDimming};
    for (int p = 0; p < kTutoPages; ++p) pictures.push_back(pagePicture(p, common()->m_notJapanese));
    for (const std::string& pic : effectPictures()) pictures.push_back(pic);
    tc.preloadAll(pictures);
    tutoKbn = tutoPage = 0;
    playWait = pageWait = true;
    tutoMode = 1;
    startTutorialMusic();
    return true;
}

void Tutoreal::onEnter() {
    zb::Layer::onEnter();
    enterPit();
    after(kTutoScript[0].pageAfterSec, [this] { dispTutoSP(); });
    scheduleUpdate();
    logIndex_ = PlayLog::shared().beginTutorial();
    if (TutorialRecord* t = PlayLog::shared().tutorial(logIndex_)) t->steps.push_back(tutoKbn);
}

// The dimming and the page sit over everything of the pit, the page's top edge on the top
// edge of the pit's back scenery.
void Tutoreal::addControls() {
    const float W = visibleSize.width, H = visibleSize.height;
    auto mask = zb::Sprite::create(kDimming);
    mask->setPosition(W / 2, H / 2);
    mask->setOpacity(0);
    tutoMask = mask.get();
    addChild(mask, 25);
    auto page = zb::Sprite::create(pagePicture(0, common()->m_notJapanese));
    page->setPosition(W / 2, fieldBackSprite->position().y + fieldBackSprite->contentSize().height -
                                 page->contentSize().height / 2);
    page->setScale(0);
    tutoSP = page.get();
    addChild(page, 26);
    auto hint = zb::Label::create("", common()->m_notJapanese ? kDisplayFont : kDisplayFontJa,
                                  kHintSize);
    hint->setTextColor(zb::kWhite);
    hint->enableOutline(kHintOutline, 2.0f);
    // Under the page where the screen has room for it (the page is placed from the top), else
    // just over it.
    const float pageBottom = tutoSP->position().y - tutoSP->contentSize().height / 2;
    const bool roomUnder = pageBottom - kHintGap - kHintSize / 2 >= 0;
    hint->setPosition(tutoSP->contentSize().width / 2,
                      roomUnder ? -kHintGap : tutoSP->contentSize().height + kHintGap);
    hint->setVisible(false);
    hint->setName("keysHint");
    keysHint_ = hint.get();
    tutoSP->addChild(hint);
}

std::string Tutoreal::keysHint(zb::KeySource from, int notJapanese) {
    const bool pad = from == zb::KeySource::Pad;
    if (notJapanese) return pad ? "D-pad picks a cat, hold A and steer to chain"
                                : "Arrows pick a cat, hold Space and steer to chain";
    return pad ? "十字キーでえらび、Aを押したままつなごう" : "矢印キーでえらび、スペースを押したままつなごう";
}

// The pictures keep their words for the mouse; the line under them says it for keys and pads.
void Tutoreal::showKeysHint() {
    const std::optional<zb::KeySource> from = playedWith();
    keysHint_->setVisible(from.has_value());
    if (!from) return;
    const std::string text = keysHint(*from, common()->m_notJapanese);
    if (keysHint_->string() != text) keysHint_->setString(text);
}

void Tutoreal::update(float) {
    rollScoreLabel();
    showKeysHint();
    if (isChaining) chainUpkeep();
}

void Tutoreal::after(float seconds, std::function<void()> fn) {
    runAction(zb::sequence(zb::delay(seconds), zb::call(std::move(fn))));
}

// ============================================================================================
// Touches: a tap turns the page, a chain plays the exercise
// ============================================================================================

void Tutoreal::onTouchesBegan(const std::vector<zb::Touch>& touches) {
    if (isChaining) return;
    if (tutoMode == 1 && !pageWait) {
        ++tutoPage;
        ++tutoKbn;
        tutoKbnJadge();
        return;
    }
    if (tutoMode == 1) return;
    if (tutoMode == 2 && playWait) return;
    if (startChain(touches)) lastChainCount = 0;
}

void Tutoreal::onTouchesEnded(const std::vector<zb::Touch>& touches) {
    if (!isChaining || touches.empty()) return;
    releaseChain();
}

// Every release takes the script on one step, whatever its length: the step judges it.
void Tutoreal::chainReleased(const Release& r) {
    playWait = true;
    lastChainCount = r.n;
    ++tutoKbn;
    tutoKbnJadge();
}

void Tutoreal::createDrop(int kind, int count) {
    for (int j = 0; j < count; ++j) dropCat(j, kind, j);
}

// ============================================================================================
// The script
// ============================================================================================

void Tutoreal::tutoKbnJadge() {
    playWait = true;
    pageWait = true;
    if (tutoKbn < 1 || tutoKbn >= kTutoSteps) return;
    const TutoStep& step = kTutoScript[tutoKbn];
    if (TutorialRecord* t = PlayLog::shared().tutorial(logIndex_)) t->steps.push_back(tutoKbn);
    if (step.handOver) {
        if (TutorialRecord* t = PlayLog::shared().tutorial(logIndex_)) t->finished = true;
        goToScene(this, FlowEvent::TutorialFinished);
        return;
    }
    if (step.fewest > 0 && lastChainCount < step.fewest) {
        retry(step);
        return;
    }
    if (step.drop.count > 0) createDrop(step.drop.kind, step.drop.count);
    if (step.battleAfterSec >= 0) after(step.battleAfterSec, [this] { goBattle(); });
    if (step.pageAfterSec > 0) {
        const TutoStep::Page page = step.page;
        after(step.pageAfterSec, [this, page] { turnPage(page); });
    } else {
        turnPage(step.page);
    }
}

void Tutoreal::turnPage(TutoStep::Page page) {
    switch (page) {
        case TutoStep::Page::None:
            break;
        case TutoStep::Page::Hide:
            nonDispTutoSP();
            tutoMode = 2;
            break;
        case TutoStep::Page::Show:
            tutoMode = 1;
            dispTutoSP();
            break;
        case TutoStep::Page::Change:
            tutoMode = 1;
            chgTutoSP();
            break;
    }
}

// Too short a chain: the exercise again, with fresh cats and without a word. The cats of the
// released chain carry their clearing tags and finish on their own.
void Tutoreal::retry(const TutoStep& step) {
    --tutoKbn;
    removeAllCats();
    createDrop(step.again.kind, step.again.count);
    after(kRetryWaitSec, [this] { playWait = false; });
    if (TutorialRecord* t = PlayLog::shared().tutorial(logIndex_)) ++t->retries;
}

// ============================================================================================
// The page
// ============================================================================================

void Tutoreal::dispTutoSP() {
    soundPlay(kPageSound);
    tutoMask->runAction(zb::fadeIn(kMaskFadeSec));
    tutoSP->setTexture(pagePicture(tutoPage, common()->m_notJapanese));
    tutoSP->runAction(zb::bounceOut(zb::scaleTo(kPageInSec, 1.0f)));
    after(kPageTapsAfterSec, [this] { pageWait = false; });
}

void Tutoreal::nonDispTutoSP() {
    soundPlay(kPageSound);
    tutoMask->runAction(zb::fadeOut(kMaskFadeSec));
    tutoSP->runAction(zb::scaleTo(kPageOutSec, 0.0f));
    after(kPlayAfterHideSec, [this] { playWait = false; });
}

void Tutoreal::chgTutoSP() {
    soundPlay(kPageSound);
    tutoSP->runAction(zb::sequence(
        zb::scaleTo(kPageOutSec, 0.0f), zb::delay(kPageSwapSec),
        zb::call([this] { tutoSP->setTexture(pagePicture(tutoPage, common()->m_notJapanese)); }),
        zb::bounceOut(zb::scaleTo(kPageInSec, 1.0f))));
    after(kPageTapsAfterSec, [this] { pageWait = false; });
}

// ============================================================================================
// What the player is asked for
// ============================================================================================

PitLayer::Prompt Tutoreal::prompt() const {
    Prompt p;
    if (isChaining) return p;
    if (tutoMode == 1 && !pageWait) {
        p.kind = Prompt::Kind::Tap;
        p.at = convertToWorldSpace(tutoSP->position());
    } else if (tutoMode == 2 && !playWait && tutoKbn + 1 < kTutoSteps) {
        p.kind = Prompt::Kind::Chain;
        p.fewest = std::max(1, kTutoScript[tutoKbn + 1].fewest);
    }
    return p;
}

}  // namespace zabolin
