#include "game/game_scene.h"

#include <algorithm>
#include <cmath>

#include "app/common_item.h"
#include "app/play_log.h"
#include "app/scene_flow.h"
#include "app/screen_layout.h"
#include "app/sound.h"
#include "engine/action.h"
#include "engine/armature.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/event_dispatcher.h"
#include "engine/label.h"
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
using rules::kHeadMarkerTag;
using rules::kSlotCount;

constexpr float kCatRadius = 33.84f;       // points
constexpr float kLinkImageLength = 65.0f;  // points
constexpr float kRefillEverySec = 0.5f;
constexpr float kReadyAfterSec = 0.8f;
constexpr float kFirstBattleAfterSec = 4.8f;
constexpr float kClockStartsAfterReadySec = 3.0f;
constexpr float kClearStepSec = 0.1f;
constexpr float kGameOverDisplayAfterSec = 1.0f;
constexpr float kGameOverAfterSec = 3.0f;
constexpr float kOutOfPitY = 10.0f;
constexpr int kBigCats = 4;

// Spawn points: eleven rows about 72 apart; y above the bottom margin.
constexpr std::array<std::array<float, 2>, kSlotCount> kDropPoints = {{
    {245, 510},  {193, 585},  {290, 581},  {238, 656},  {165, 652},  {315, 654},  {186, 723},
    {278, 728},  {187, 799},  {255, 796},  {110, 801},  {335, 796},  {240, 872},  {165, 870},
    {315, 869},  {193, 939},  {290, 941},  {240, 1017}, {162, 1015}, {320, 1012}, {186, 1084},
    {252, 1089}, {120, 1085}, {345, 1088}, {244, 1156}, {160, 1160}, {318, 1162}, {80, 1157},
    {400, 1161}, {192, 1233}, {270, 1231}, {123, 1228}, {352, 1229}, {45, 1232},  {435, 1227},
}};

const char* const kAnimationFiles[] = {
    "back/Zabolin/Neko0/Neko0.ExportJson",   "back/Zabolin/Neko1/Neko1.ExportJson",
    "back/Zabolin/Neko2/Neko2.ExportJson",   "back/Zabolin/Neko3/Neko3.ExportJson",
    "back/derete2/derete2.ExportJson",       "back/Denki/Denki.ExportJson",
    "back/Zabolin/BNeko0/BNeko0.ExportJson", "back/Zabolin/BNeko1/BNeko1.ExportJson",
    "back/Zabolin/BNeko2/BNeko2.ExportJson", "back/Zabolin/BNeko3/BNeko3.ExportJson",
};

const char* const kPreloadedPictures[] = {
    "back/Mask2.png",
    "back/Fiver.png",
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

std::string catImage(const char* prefix, int kind) {
    return std::string(prefix) + std::to_string(kind) + ".png";
}

float to_deg(float radians) {
    return static_cast<float>(radians * 180.0 / 3.141592653589793);
}

zb::Director& director() {
    return *zb::Director::get();
}
CommonItem* common() {
    return CommonItem::sharedCommonItem();
}
}  // namespace

// What one cleared cat's delayed calls carry. The cat is held, so a refill check that takes it
// out of the layer meanwhile cannot leave the calls with a dangling node.
struct GameScene::Clearing {
    std::shared_ptr<zb::Node> cat;
    int kind = 0;
    bool fever = false, cutIn = false, ending = false;
    int index = 0;
    // Cleared cats stay as invisible static bodies until all of them go together (normal play);
    // in a running fever, and in the release that ends one, each goes as its effect plays.
    bool removedTogether() const { return (!fever || cutIn) && !ending; }
};

// ============================================================================================
// Creation and entering
// ============================================================================================

zb::ScenePtr GameScene::createScene() {
    return zb::createSceneWith<GameScene>(std::make_unique<zb::PhysicsWorld>());
}

GameScene::GameScene() = default;
GameScene::~GameScene() = default;

bool GameScene::init() {
    visibleSize = director().visibleSize();
    tallScreen = isTallScreen(visibleSize.height);
    bottomMargin = bottomMarginFor(visibleSize.height);

    zb::EventDispatcher& ev = director().events();
    zb::TouchHandlers h;
    h.began = [this](const std::vector<zb::Touch>& t) { onTouchesBegan(t); };
    h.moved = [this](const std::vector<zb::Touch>& t) { onTouchesMoved(t); };
    h.ended = [this](const std::vector<zb::Touch>& t) { onTouchesEnded(t); };
    h.cancelled = [this](const std::vector<zb::Touch>& t) { onTouchesCancelled(t); };
    ev.addTouchListener(this, h);
    ev.addCustomListener(this, "EVENT_COME_TO_BACKGROUND_GAME", [this] { onBackground(); });
    ev.addCustomListener(this, "EVENT_COME_TO_FOREGROUND_GAME", [this] { onForeground(); });

    for (const char* file : kAnimationFiles) zb::ArmatureData::shared().load(file);
    for (const char* pic : kPreloadedPictures) director().textures().preload(pic);
    preloadMidPlayPictures();

    nekoKinds.fill(rules::kEmptyKind);
    battleTargets.fill(0);
    isChaining = inBattle = gameStarted = isGameOver = false;
    isFever = feverCutIn = feverEnding = feverTimeUp = false;
    bonusSec = 0.0;
    score = 0;
    feverCount = 0;
    zabolin::startGameMusic();
    return true;
}

// Everything a game can show later is decoded now, while the scene is built, so that no frame
// of play stops for a picture: ready/go, the fever's scenery, the pause window in this language,
// the game-over banner and the cover of the way out.
void GameScene::preloadMidPlayPictures() {
    zb::TextureCache& tc = director().textures();
    const std::string flag = std::to_string(common()->m_notJapanese);
    for (const std::string& pic :
         {std::string("back/ready.png"), std::string("back/go.png"),
          std::string("back/Gameover.png"), std::string("button/Window.png"),
          "button/b_gback" + flag + ".png", "button/b_gback_p" + flag + ".png",
          "button/b_tback" + flag + ".png", "button/b_tback_P" + flag + ".png",
          std::string("back/mask.png")})
        tc.preload(pic);
    if (tallScreen) tc.preload("back/back1.png");
}

void GameScene::onEnter() {
    zb::Layer::onEnter();
    if (auto* world = dynamic_cast<zb::PhysicsWorld*>(scene() ? scene()->world() : nullptr)) {
        world->setGravity({0, -48});
        world->setSpeed(4.5f);
    }
    makeGame();
    setDropPointXY();
    createWall();
    runAction(zb::repeatForever(
        zb::sequence(zb::delay(kRefillEverySec), zb::call([this] { chkDropCnt(); }))));
    runAction(zb::sequence(zb::delay(kReadyAfterSec), zb::call([this] { readyGo(); })));
    runAction(zb::sequence(zb::delay(kFirstBattleAfterSec), zb::call([this] { goBattle(); })));
    scheduleUpdate();
    gameIndex_ = PlayLog::shared().beginGame();
}

void GameScene::onExit() {
    zb::Layer::onExit();
    // Left for the title with the pause window open: the window goes with the scene, and so
    // does the flag that keeps the music paused and the background time uncounted.
    if (isPaused) common()->m_isPaused = false;
    unscheduleAllCallbacks();
    stopAllActions();
}

void GameScene::soundPlay(const std::string& path) {
    zabolin::soundPlay(path);
}

// ============================================================================================
// The layout
// ============================================================================================

void GameScene::makeGame() {
    const float W = visibleSize.width, H = visibleSize.height, m = bottomMargin;
    auto add = [this](std::shared_ptr<zb::Sprite> s, int z) {
        zb::Sprite* raw = s.get();
        addChild(std::move(s), z);
        return raw;
    };
    if (tallScreen) {
        auto s = zb::Sprite::create("back/back0.png");
        s->setAnchor({0.5f, 0.0f});
        s->setPosition(W / 2, 0);
        backSprite = add(s, 1);
    }
    {
        auto s = zb::Sprite::create("back/Field1.png");
        s->setAnchor({0.5f, 0.0f});
        s->setPosition(W / 2, m);
        fieldBackSprite = add(s, 3);
    }
    {
        auto s = zb::Sprite::create("back/Field0.png");
        s->setAnchor({0.5f, 0.0f});
        s->setPosition(W / 2,
                       fieldBackSprite->position().y + fieldBackSprite->contentSize().height - 48);
        fieldFrontSprite = add(s, 5);
    }
    {
        auto s = zb::Sprite::create("back/Field2.png");
        s->setPosition(W / 2, fieldFrontSprite->position().y + 70 + s->contentSize().height / 2);
        fieldTopSprite = add(s, 13);
    }
    constexpr float kBigCatX[kBigCats] = {75, 185, 295, 405};
    for (int i = 0; i < kBigCats; ++i) {
        auto a = zb::Armature::create("Neko" + std::to_string(i));
        a->setPosition(kBigCatX[i] + 15, fieldTopSprite->position().y -
                                             fieldTopSprite->contentSize().height / 2 + 108);
        a->play(std::to_string(i) + "Normal");
        bigCats[i] = a.get();
        addChild(a, 19);
    }
    for (int j = 0; j < kBigCats; ++j) {
        auto a = zb::Armature::create("BNeko" + std::to_string(j));
        a->setPosition(bigCats[j]->position().x - 13, bigCats[j]->position().y - 52);
        a->play(std::to_string(j) + "Bonus");
        a->setVisible(false);
        bonusCats[j] = a.get();
        addChild(a, 19);
    }
    {
        auto a = zb::Armature::create("Denki");
        a->setAnchor({0.5f, 0.0f});
        a->setPosition(fieldBackSprite->position().x, fieldBackSprite->position().y - 7);
        a->play("Denki");
        a->setVisible(false);
        denkiAnim = a.get();
        addChild(a, 6);
    }
    auto frame = zb::Sprite::create("back/metor/NTback.png");
    const zb::Size fs = frame->contentSize();
    frame->setPosition(W - 15 - fs.width / 2 + 10, H - 15 - fs.height / 2 + 11.5f);
    zb::Sprite* timeFrame = add(frame, 16);
    auto meterBack = zb::Sprite::create("back/metor/Time1.png");
    meterBack->setPosition(timeFrame->position().x - 21, timeFrame->position().y + 8);
    zb::Sprite* back = add(meterBack, 14);
    auto bar = zb::Sprite::create("back/metor/Time0.png");
    bar->setAnchor({0.0f, 0.5f});
    bar->setPosition(back->position().x - back->contentSize().width / 2, back->position().y);
    timeBar = add(bar, 15);
    auto fever = zb::Sprite::create("back/metor/Nmeter.png");
    fever->setPosition(timeFrame->position().x + 62, timeFrame->position().y);
    zb::Sprite* feverMeter = add(fever, 14);
    for (int j = 0; j < rules::kFeverPips; ++j) {
        auto pip = zb::Sprite::create("back/metor/N" + std::to_string(j + 1) + ".png");
        pip->setPosition(feverMeter->position());
        pip->setVisible(false);
        feverPips[j] = add(pip, 15);
    }
    auto scoreFrame = zb::Sprite::create("back/Sback.png");
    const zb::Size ss = scoreFrame->contentSize();
    scoreFrame->setPosition(timeFrame->position().x - fs.width / 2 - 15 - ss.width / 2 + 14,
                            H - 15 - ss.height / 2 + 6);
    zb::Sprite* sf = add(scoreFrame, 16);
    auto label = zb::Label::create("0", kDisplayFont, 24);
    label->setTextColor(kPanelTextColor);
    label->setAnchor({1.0f, 0.5f});
    label->setPosition(sf->position().x + ss.width / 2 - 15, sf->position().y - 9);
    scoreLabel = label.get();
    addChild(label, 17);

    auto pause = zb::MenuItem::create("button/Itijiteisi.png", "button/Itijiteisi_Push.png",
                                      [this](zb::Node* s) { tapStop(s); });
    pause->setPosition(pause->contentSize().width / 2 + 15,
                       H - 15 - pause->contentSize().height / 2);
    pause->setName("pause");  // buttons carry names so the autoplay bot can find them
    addChild(zb::Menu::createWithItem(pause), 20);
}

void GameScene::setDropPointXY() {
    for (int i = 0; i < kSlotCount; ++i) {
        dropX[i] = kDropPoints[i][0];
        dropY[i] = kDropPoints[i][1] + bottomMargin;
    }
}

void GameScene::createWall() {
    const float W = visibleSize.width, m = bottomMargin;
    const zb::PhysicsMaterial wall{0.0f, 0.0f, 0.5f};
    auto addStatic = [this](std::shared_ptr<zb::PhysicsBody> body, zb::Vec2 at, bool masked) {
        body->setDynamic(false);
        if (masked) {
            body->setCategoryBitmask(2);
            body->setContactTestBitmask(1);
            body->setCollisionBitmask(1);
        }
        auto node = zb::Node::create();
        node->setPosition(at);
        node->setPhysicsBody(std::move(body));
        addChild(node);
        return node.get();
    };
    addStatic(zb::PhysicsBody::createBox({28, 1500}, wall), {-14, m + 750}, true);
    addStatic(zb::PhysicsBody::createBox({28, 1500}, wall), {W + 14, m + 750}, true);
    zb::Node* lid =
        addStatic(zb::PhysicsBody::createBox({W + 56, 50}, wall), {W / 2, m + 1525}, true);
    lid->setAnchor({0.5f, 0.0f});
    const std::vector<zb::Vec2> floor = {{0, m + 75},   {60, m + 52},  {120, m + 38},
                                         {180, m + 30}, {240, m + 27}, {300, m + 30},
                                         {360, m + 38}, {420, m + 52}, {480, m + 75}};
    addStatic(zb::PhysicsBody::createEdgeChain(floor, wall, 1.0f), {0, 0}, false);
}

// ============================================================================================
// Ready, go
// ============================================================================================

void GameScene::readyGo() {
    const zb::Vec2 centre{visibleSize.width / 2, visibleSize.height / 2};
    auto ready = zb::Sprite::create("back/ready.png");
    ready->setPosition(centre);
    addChild(ready, 29);
    ready->runAction(zb::sequence(zb::fadeOut(1.5f), zb::removeSelf()));
    auto go = zb::Sprite::create("back/go.png");
    go->setPosition(centre);
    go->setScale(0);
    addChild(go, 29);
    go->runAction(zb::sequence(zb::delay(1.5f), zb::bounceOut(zb::scaleTo(1.0f, 1.0f)),
                               zb::delay(0.5f), zb::removeSelf()));
    runAction(
        zb::sequence(zb::delay(kClockStartsAfterReadySec), zb::call([this] { startPlayClock(); })));
}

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
    return CommonItem::getSec() - ci->m_playStartSec - ci->m_playPausedSec;
}

// ============================================================================================
// The pit: refilling it
// ============================================================================================

zb::Sprite* GameScene::catByTag(int tag) const {
    return dynamic_cast<zb::Sprite*>(getChildByTag(tag));
}

int GameScene::kindOf(int tag) const {
    const int slot = rules::slotOf(tag);
    return slot >= 0 && slot < kSlotCount ? nekoKinds[slot] : rules::kEmptyKind;
}

void GameScene::chkDropCnt() {
    if (!gameStarted || isGameOver || feverCutIn || feverEnding) return;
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

void GameScene::createDrop() {
    int k = 0;
    for (int j = 0; j < kSlotCount; ++j) {
        if (freeTags[j] == 0) continue;
        const uint32_t r = director().random().next32();
        const int kind = isFever ? 4 + static_cast<int>(r & 1u) : static_cast<int>(r & 3u);
        auto cat = zb::Sprite::create(catImage("back/Neko/Neko", kind));
        cat->setPosition(dropX[k], dropY[k]);
        auto body =
            zb::PhysicsBody::createCircle(kCatRadius, zb::PhysicsMaterial{1.0f, 0.6f, 0.3f});
        body->setCategoryBitmask(1);
        body->setContactTestBitmask(3);
        body->setCollisionBitmask(3);
        zb::PhysicsBody* b = body.get();
        cat->setPhysicsBody(std::move(body));
        addChild(cat, 4, freeTags[j]);
        nekoKinds[j] = kind;
        // A kick towards the middle, and up a little.
        const float d = visibleSize.width / 2 - dropX[k];
        b->resetForces();
        b->applyImpulse({-300.0f * d, 5000.0f});
        ++k;
    }
}

// ============================================================================================
// Drawing a chain
// ============================================================================================

zb::Sprite* GameScene::touchedCat(const zb::Touch& t, int& tag) const {
    const zb::Vec2 p = convertToNodeSpace(t.location);
    for (int i = 0; i < kSlotCount; ++i) {
        zb::Sprite* c = catByTag(kCatTagBase + i);
        if (c && c->boundingBox().contains(p)) {
            tag = kCatTagBase + i;
            return c;
        }
    }
    return nullptr;
}

void GameScene::onTouchesBegan(const std::vector<zb::Touch>& touches) {
    if (isPaused || isGameOver || feverCutIn || isChaining || feverEnding || !gameStarted) return;
    for (const zb::Touch& t : touches) {
        int tag = 0;
        if (!touchedCat(t, tag)) continue;
        isChaining = true;
        markedTags.clear();
        chainTags.clear();
        headTag = startTag = tag;
        chainNekoChk();
        nekoTap(0);
        soundPlay("sound/droptap.ogg");
        return;
    }
}

zb::Vec2 GameScene::headPosition() const {
    // The head may have fallen out of the pit and been removed: its dot stays where it was.
    if (!chainTags.empty())
        if (zb::Sprite* h = catByTag(chainTags.back())) return h->position();
    return chainDots.empty() ? zb::Vec2{} : chainDots.back()->position();
}

void GameScene::onTouchesMoved(const std::vector<zb::Touch>& touches) {
    if (!isChaining || isGameOver) return;
    for (const zb::Touch& t : touches) {
        int tag = 0;
        zb::Sprite* cat = touchedCat(t, tag);
        if (!cat) continue;
        const zb::Vec2 head = headPosition();
        const bool reach =
            rules::withinReach(cat->position().x - head.x, cat->position().y - head.y);
        const rules::Move move =
            rules::decideMove(chainTags, headTag, tag, kindOf(tag) == kindOf(headTag), reach);
        if (move == rules::Move::None) return;
        headTag = tag;
        nekoTap(move == rules::Move::Add ? 1 : 2);
        soundPlay("sound/droptap.ogg");
        return;
    }
}

void GameScene::setCatImage(int tag, const char* prefix, int kind) {
    if (zb::Sprite* c = catByTag(tag)) c->setTexture(catImage(prefix, kind));
}

void GameScene::applyLink(size_t index, zb::Vec2 p, zb::Vec2 q) {
    const float dx = q.x - p.x, dy = q.y - p.y;
    const float length = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    const float rotation = to_deg(std::atan2(dx, dy)) + 90.0f;
    const zb::Vec2 mid{p.x + dx / 2, p.y + dy / 2};
    for (zb::Sprite* s : {chainBars[index], chainBarTops[index]}) {
        s->setScaleXY(length / kLinkImageLength, 1.0f);
        s->setRotation(rotation);
        s->setPosition(mid);
    }
}

void GameScene::nekoTap(int mode) {
    zb::Sprite* head = catByTag(headTag);
    const int k = kindOf(headTag);
    removeChildByTag(kHeadMarkerTag);
    const zb::Vec2 at = head ? head->position() : headPosition();
    auto marker = zb::Sprite::create(catImage("back/Neko/HNeko", k));
    marker->setPosition(at);
    if (head) marker->setRotation(head->rotation());
    addChild(marker, 7, kHeadMarkerTag);
    marker->runAction(
        zb::sequence(zb::scaleTo(0.05f, 1.8f), zb::bounceOut(zb::scaleTo(0.1f, 1.2f))));

    if (mode == 2) {
        for (auto* list : {&chainDots, &chainBars, &chainBarTops}) {
            if (list->empty()) continue;
            list->back()->removeFromParent();
            list->pop_back();
        }
        chainTags.pop_back();
        return;
    }
    const zb::Vec2 prev = headPosition();  // the cat before the new head
    auto dot = zb::Sprite::create("back/Ten.png");
    dot->setPosition(at);
    chainDots.push_back(dot.get());
    addChild(dot, 10);
    if (mode == 1) {
        auto lower = zb::Sprite::create("back/Bar0.png");
        auto upper = zb::Sprite::create("back/Bar1.png");
        chainBars.push_back(lower.get());
        chainBarTops.push_back(upper.get());
        addChild(lower, 8);
        addChild(upper, 9);
        applyLink(chainBars.size() - 1, prev, at);
    }
    setCatImage(headTag, "back/Neko/Neko", k);
    chainTags.push_back(headTag);
}

void GameScene::markReachable(int fromTag, bool skipChained) {
    const int k = kindOf(fromTag);
    markedTags.push_back(fromTag);
    for (size_t i = 0; i < markedTags.size(); ++i) {
        zb::Sprite* from = catByTag(markedTags[i]);
        if (!from) continue;
        const zb::Vec2 p = from->position();
        for (const auto& child : children()) {
            const int tag = child->tag();
            if (!rules::isCatTag(tag) || kindOf(tag) != k) continue;
            if (!rules::withinReach(child->position().x - p.x, child->position().y - p.y)) continue;
            if (std::find(markedTags.begin(), markedTags.end(), tag) != markedTags.end()) continue;
            if (skipChained &&
                std::find(chainTags.begin(), chainTags.end(), tag) != chainTags.end())
                continue;
            markedTags.push_back(tag);
        }
    }
}

void GameScene::chainNekoChk() {
    markReachable(startTag, false);
    const int k = kindOf(startTag);
    for (int tag : markedTags) setCatImage(tag, "back/Neko/MNeko", k);
}

void GameScene::chainNekoChk2() {
    const std::vector<int> old = markedTags;
    const int k = kindOf(headTag);
    markedTags.clear();
    markReachable(headTag, true);
    for (int tag : old) setCatImage(tag, "back/Neko/Neko", k);
    for (int tag : markedTags)
        if (std::find(chainTags.begin(), chainTags.end(), tag) == chainTags.end())
            setCatImage(tag, "back/Neko/MNeko", k);
}

void GameScene::chainUpkeep() {
    for (size_t i = 0; i < chainTags.size() && i < chainDots.size(); ++i) {
        zb::Sprite* c = catByTag(chainTags[i]);
        if (!c) continue;
        chainDots[i]->setPosition(c->position());
        if (i == 0 || i - 1 >= chainBars.size()) continue;
        if (zb::Sprite* prev = catByTag(chainTags[i - 1]))
            applyLink(i - 1, prev->position(), c->position());
    }
    zb::Node* marker = getChildByTag(kHeadMarkerTag);
    if (zb::Sprite* head = catByTag(headTag); marker && head) marker->setPosition(head->position());
    chainNekoChk2();
}

void GameScene::endTap() {
    for (int tag : markedTags) setCatImage(tag, "back/Neko/Neko", kindOf(tag));
    for (auto* list : {&chainDots, &chainBars, &chainBarTops}) {
        for (zb::Sprite* s : *list) s->removeFromParent();
        list->clear();
    }
    removeChildByTag(kHeadMarkerTag);
    isChaining = false;
}

// ============================================================================================
// Letting go: points, time, bonus hits and the clearing
// ============================================================================================

void GameScene::onTouchesEnded(const std::vector<zb::Touch>& touches) {
    if (!isChaining || isGameOver || touches.empty()) return;
    releaseChain();
}

// The finger was taken away by an interruption (the window lost its focus, was minimised, or
// the pointer left it), not lifted: the chain is dropped without being cleared.
void GameScene::onTouchesCancelled(const std::vector<zb::Touch>&) {
    if (isChaining) endTap();
}

zb::Label* GameScene::popup(const std::string& text, float size, zb::Vec2 at) {
    auto label = zb::Label::create(text, kDisplayFont, size);
    label->setTextColor(zb::kWhite);
    label->enableOutline(kPanelTextColor, 3);
    label->setPosition(at);
    addChild(label, 22);
    label->runAction(
        zb::sequence(zb::spawn(zb::moveBy(0.8f, {0, 35}), zb::fadeOut(1.0f)), zb::removeSelf()));
    return label.get();
}

void GameScene::releaseChain() {
    const int n = static_cast<int>(chainTags.size());
    const int k = kindOf(headTag);
    if (feverTimeUp) {
        feverEnding = true;
        feverTimeUp = false;
    }
    // During a fever the chain's kind is 4 or 5, which has no big cat: no bonus hit then.
    bool bonusHit = false, feverStarts = false, allTargetsHit = false;
    if (n >= rules::kBonusHitMinChain && inBattle && !isFever && k >= 0 && k < kBigCats &&
        battleTargets[k] == 1) {
        bonusHit = true;
        ++feverCount;
        feverPips[feverCount - 1]->setVisible(true);
        if (feverCount == rules::kFeverPips) {
            feverCutIn = isFever = true;
            feverCount = 0;
            feverStarts = true;
        }
        battleTargets[k] = 0;
        if (std::all_of(battleTargets.begin(), battleTargets.end(), [](int t) { return t == 0; })) {
            inBattle = false;
            allTargetsHit = true;
        }
    }
    const int credit = rules::timeCredit(n);
    if (credit > 0) {
        bonusSec += credit;
        popup("+" + std::to_string(credit) + "sec", 22, {290, visibleSize.height - 60});
    }
    const int32_t points = rules::chainPoints(n);
    score += points;
    if (GameRecord* g = PlayLog::shared().game(gameIndex_))
        g->chains.push_back({n, k, points, credit, bonusHit});

    // The pop-up sits on the first cat still in the pit (one may have fallen out meanwhile).
    zb::Sprite* anchorCat = nullptr;
    for (int tag : chainTags)
        if ((anchorCat = catByTag(tag))) break;
    if (anchorCat) {
        const zb::Vec2 at = anchorCat->position();
        zb::Label* label = popup("+" + std::to_string(points), 30, at);
        label->setPosition(
            at.x + rules::popupShift(at.x, label->contentSize().width, visibleSize.width), at.y);
    }

    float delay = 0.0f;
    const float removal = static_cast<float>(n * 0.1);
    int index = 0;
    for (int tag : chainTags) {
        zb::Sprite* cat = catByTag(tag);
        if (!cat) {
            ++index;
            continue;
        }
        auto c = std::make_shared<Clearing>();
        c->cat = cat->shared_from_this();
        c->kind = k;
        c->fever = isFever;
        c->cutIn = feverCutIn;
        c->ending = feverEnding;
        c->index = index++;
        cat->setOpacity(150);
        if (zb::PhysicsBody* b = cat->physicsBody()) b->setDynamic(false);
        cat->setTag(tag - (kCatTagBase - kClearingTagBase));
        runAction(zb::sequence(zb::delay(delay),
                               zb::call([this, c, bonusHit] { clearingEffect(c, bonusHit); })));
        if (c->removedTogether())
            runAction(
                zb::sequence(zb::delay(removal), zb::call([c] { c->cat->removeFromParent(); })));
        delay = static_cast<float>(delay + static_cast<double>(kClearStepSec));
    }
    if (bonusHit)
        runAction(zb::sequence(zb::delay(delay - 0.1f + 0.3f), zb::call([=, this] {
                                   bonusFollowUp(k, allTargetsHit, feverStarts);
                               })));
    endTap();
    if (feverEnding)
        runAction(zb::sequence(zb::delay(removal + 1.0f), zb::call([this] { feverEndReset(); })));
}

void GameScene::clearingEffect(const std::shared_ptr<Clearing>& c, bool bonus) {
    zb::Node* cat = c->cat.get();
    const zb::Vec2 at = cat->position();
    auto copy = zb::Sprite::create(catImage("back/Neko/Neko", c->kind));
    copy->setPosition(at);
    copy->setOpacity(cat->opacity());
    copy->setRotation(cat->rotation());
    addChild(copy, 21);
    if (bonus && c->kind >= 0 && c->kind < kBigCats) {
        const zb::Vec2 big = bigCats[c->kind]->position();
        copy->runAction(zb::sequence(zb::spawn(zb::rotateBy(0.3f, 1440), zb::scaleTo(0.3f, 0.5f),
                                               zb::moveTo(0.3f, {big.x - 15, big.y - 17})),
                                     zb::removeSelf()));
    } else {
        copy->runAction(zb::sequence(zb::spawn(zb::rotateBy(0.3f, 1440), zb::scaleTo(0.3f, 0.0f)),
                                     zb::removeSelf()));
    }
    auto burst = zb::Armature::create("derete2");
    burst->setPosition(at);
    burst->setScale(0.7f);
    burst->play("derete2");
    zb::Node* b = burst.get();
    addChild(burst, 11);
    std::shared_ptr<zb::Node> keepBurst = b->shared_from_this();
    runAction(
        zb::sequence(zb::delay(1.0f), zb::call([keepBurst] { keepBurst->removeFromParent(); })));

    const int s = std::min(c->index, 4) + 1;
    if (c->removedTogether()) {
        cat->setVisible(false);
        soundPlay("sound/del1_" + std::to_string(s) + ".ogg");
    } else {
        cat->removeFromParent();
        soundPlay("sound/del2_" + std::to_string(s) + ".ogg");
    }
}

void GameScene::bonusFollowUp(int kind, bool allTargetsHit, bool feverStarts) {
    bigCats[kind]->play(std::to_string(kind) + "Bashi");
    soundPlay("sound/nya.ogg");
    runAction(zb::sequence(zb::delay(0.3f), zb::call([this] { soundPlay("sound/bashi.ogg"); })));
    runAction(zb::sequence(zb::delay(0.9f), zb::call([=, this] {
                               bigCats[kind]->play(std::to_string(kind) + "Normal");
                               if (allTargetsHit && !isFever)
                                   runAction(zb::sequence(zb::delay(1.0f),
                                                          zb::call([this] { goBattle(); })));
                               if (feverStarts) goFever();
                           })));
}

// ============================================================================================
// Battles, the clock and the fever
// ============================================================================================

void GameScene::playBigCats(const char* movement) {
    for (int i = 0; i < kBigCats; ++i) bigCats[i]->play(std::to_string(i) + movement);
}

void GameScene::goBattle() {
    playBigCats("Gan");
    soundPlay("sound/bikkuri.ogg");
    soundPlay("sound/nezumi.ogg");
    runAction(zb::sequence(zb::delay(0.3f), zb::call([this] {
                               playBigCats("Hippari");
                               battleTargets.fill(1);
                               inBattle = true;
                           })));
}

void GameScene::update(float) {
    if (scoreLabel) {
        const int32_t shown =
            static_cast<int32_t>(std::strtol(scoreLabel->string().c_str(), nullptr, 10));
        scoreLabel->setString(std::to_string(rules::rollScore(shown, score)));
    }
    if (isGameOver || !gameStarted || isPaused || feverCutIn || feverEnding) return;
    if (isChaining) chainUpkeep();
    tickClock();
    if (isGameOver) return;
    if (isFever && !feverCutIn && !feverEnding) tickFeverPips();
}

void GameScene::tickClock() {
    const double elapsed = playElapsed();
    float r = rules::remainingFraction(elapsed, bonusSec);
    if (r < 0) {
        r = 0;
        timeUp();
    } else if (r >= 1) {
        r = 1;
        bonusSec = elapsed;
    }
    timeBar->setScaleXY(r, 1.0f);
}

void GameScene::tickFeverPips() {
    const double f = CommonItem::getSec() - feverStartSec - common()->m_feverPausedSec;
    for (int j = 0; j < rules::kFeverPips; ++j)
        if ((j + 1) * rules::kFeverPipSeconds <= f && feverPips[9 - j]->visible())
            feverPips[9 - j]->setVisible(false);
    if (f > rules::kFeverSeconds) feverTimeUp = true;
}

void GameScene::goFever() {
    const float W = visibleSize.width, H = visibleSize.height, m = bottomMargin;
    cutinStartSec = CommonItem::getSec();
    cutinPausedAtStart = common()->m_playPausedSec;
    auto cover = zb::Sprite::create("back/Mask2.png");
    cover->setPosition(W / 2, H / 2);
    cover->setOpacity(0);
    addChild(cover, 23);
    cover->runAction(zb::sequence(zb::fadeIn(0.3f), zb::delay(1.5f), zb::removeSelf()));
    auto banner = zb::Sprite::create("back/Fiver.png");
    banner->setPosition(W / 2, m + (H - m) / 2);
    banner->setScale(0);
    addChild(banner, 24);
    banner->runAction(zb::sequence(
        zb::bounceOut(zb::scaleTo(0.5f, 1.0f)), zb::delay(1.3f), zb::call([this] { feverStart(); }),
        zb::spawn(zb::scaleTo(0.3f, 8.0f), zb::fadeOut(0.3f)), zb::removeSelf()));
    switchGameMusic(true);
    soundPlay("sound/cutin.ogg");
    soundPlay("sound/kiran.ogg");
}

void GameScene::removeAllCats() {
    for (int i = 0; i < kSlotCount; ++i) {
        removeChildByTag(kCatTagBase + i);
        nekoKinds[i] = rules::kEmptyKind;
    }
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
    for (zb::Sprite* pip : feverPips)
        pip->runAction(zb::repeatForever(
            zb::sequence(zb::tintTo(0.2f, {255, 0, 0}), zb::tintTo(0.2f, {255, 255, 255}))));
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
        pip->stopAllActions();
        pip->setColor(zb::kWhite);
    }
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
    for (int i = 0; i < kSlotCount; ++i)
        if (zb::Node* c = getChildByTag(kCatTagBase + i))
            if (zb::PhysicsBody* b = c->physicsBody()) b->setEnabled(on);
}

void GameScene::timeUp() {
    isGameOver = true;
    for (const auto& child : children()) child->pause();
    setCatBodiesEnabled(false);
    playTimeUpSound();
    if (GameRecord* g = PlayLog::shared().game(gameIndex_)) {
        g->playSec = playElapsed();
        if (!g->fevers.empty() && g->fevers.back().endSec < 0) g->fevers.back().endSec = g->playSec;
    }
    const float W = visibleSize.width, H = visibleSize.height;
    runAction(zb::sequence(zb::delay(kGameOverDisplayAfterSec), zb::call([this, W, H] {
                               auto mask = zb::Sprite::create("back/Mask2.png");
                               mask->setPosition(W / 2, H / 2);
                               mask->setOpacity(0);
                               addChild(mask, 100);
                               mask->runAction(zb::fadeIn(0.3f));
                               auto banner = zb::Sprite::create("back/Gameover.png");
                               banner->setPosition(W / 2, H + 200);
                               addChild(banner, 200);
                               banner->runAction(zb::bounceOut(zb::moveTo(2.0f, {W / 2, H / 2})));
                               soundPlay("sound/end2.ogg");
                           })));
    runAction(zb::sequence(zb::delay(kGameOverAfterSec), zb::call([this] { gameOver(); })));
}

void GameScene::gameOver() {
    CommonItem* ci = common();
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
        setCatBodiesEnabled(false);
        const float W = visibleSize.width, H = visibleSize.height;
        const std::string flag = std::to_string(ci->m_notJapanese);
        auto window = zb::Sprite::create("button/Window.png");
        window->setPosition(W / 2, H / 2);
        pauseWindow = window.get();
        addChild(window, 25);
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
    setCatBodiesEnabled(true);
    for (zb::Node* n :
         {pauseWindow, static_cast<zb::Node*>(resumeMenu), static_cast<zb::Node*>(titleMenu)})
        if (n) n->removeFromParent();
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
    goToScene(this, FlowEvent::PauseBackToTitle);
}

void GameScene::onBackground() {
    if (!isPaused) {
        CommonItem* ci = common();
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
