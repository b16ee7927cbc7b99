/*
 * Runs the pit of falling cats that the player links into chains: it builds the pictures, meters
 * and walls, drops cats as physics bodies, follows a touch from cat to cat, and turns a let-go
 * chain into points, effects and bonus hits. initPit has to run before enterPit, because the
 * layout, spawn points and walls use the screen size and margin it reads. A cat is known by its
 * tag, kCatTagBase plus its slot, with its kind in nekoKinds; sprites are looked up by tag at each
 * use, since one may vanish mid-chain. Chaining methods share headTag, chainTags and the lists of
 * dots and bars, and releaseChain hands retagged cats to delayed actions on the layer.
 */
#include "game/pit_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/common_item.h"
#include "app/motion.h"
#include "app/screen_layout.h"
#include "app/sound.h"
#include "engine/action.h"
#include "engine/armature.h"
#include "engine/director.h"
#include "engine/event_dispatcher.h"
#include "engine/label.h"
#include "engine/physics_body.h"
#include "engine/physics_world.h"
#include "engine/sprite.h"

namespace zabolin {
namespace {
using rules::kCatTagBase;
using rules::kClearingTagBase;
using rules::kHeadMarkerTag;
using rules::kSlotCount;

// Radius of the physics circle only; picking a cat by touch goes by its picture's bounding box.
constexpr float kCatRadius = 33.84f;       // points
// The length a bar picture is taken to have at scale 1, which applyLink divides by.
constexpr float kLinkImageLength = 65.0f;  // points
constexpr float kClearStepSec = 0.1f;      // between the clearing effects of one chain

constexpr int kCatKinds = 6;   // four of normal play, two of the fever
constexpr int kFrozenZ = 4;    // a let-go cat's brightened picture, over the cat
constexpr int kPassingZ = 21;  // the clearing's copies, puffs and twinkles, over the shelf
constexpr int kPopupZ = 22;    // pop-ups and the chain-length bubble
constexpr float kDegreesToRadians = 3.14159265f / 180.0f;

// A pop-up pops in, rises and stays solid white until it goes quickly, within 0.8 s.
constexpr float kPopupRiseSec = 0.8f;
constexpr float kPopupRise = 35.0f;  // points
constexpr float kPopupInSec = 0.15f;
constexpr float kPopupInScale = 0.6f;
constexpr float kPopupSolidSec = 0.55f;
// The fade takes what the solid time leaves of the rise, 0.8 - 0.55 = 0.25 s, so both end
// together.
constexpr float kPopupFadeSec = kPopupRiseSec - kPopupSolidSec;
// A pop-up keeps this far from the screen's edges and the meters, allowing for its pop-in's
// overshoot, so that no letter of it is ever cut.
constexpr float kPopupMargin = 6.0f;  // points
constexpr float kPopupOutlineWidth = 3.0f;  // points, every pop-up's word alike
constexpr float kPopupSwell = 1.1f;
constexpr float kScorePopupSize = 30.0f;

// A bonus hit's word, over the struck big cat's head, in the tutorial's BONUS HIT! lettering:
// white on a deep pink outline.
constexpr float kBonusWordSize = 30.0f;
constexpr float kBonusWordAbove = 78.0f;  // points above the big cat's centre
constexpr zb::Color3 kBonusOutline{145, 29, 71};

// A cleared cat swells and pops while its puffs and twinkles fly out.
constexpr float kSpinSec = 0.3f;  // the cleared cat's copy spins away
constexpr float kSwellSec = 0.07f;
constexpr float kSwellScale = 1.3f;
constexpr int kPuffs = 6;
constexpr float kPuffSec = 0.36f;
constexpr float kPuffFrom = 28.0f;   // points from the cat's centre: at its edge
constexpr float kPuffReach = 34.0f;  // points flown
constexpr int kSparks = 3;
constexpr float kSparkSec = 0.42f;
constexpr float kSparkFrom = 30.0f;
constexpr float kSparkReach = 44.0f;

// The chain-length bubble: its tail's tip sits up and to the right of the head's centre.
constexpr zb::Vec2 kBubbleTip{3, 3};       // points from the picture's lower-left corner
constexpr zb::Vec2 kBubbleCentre{26, 24};  // where the count is written
constexpr zb::Vec2 kBubbleOffset{22, 24};  // from the head's centre to the tip
constexpr float kBubbleFontSize = 22.0f;
constexpr int kBubbleFromChain = 2;  // a single cat is not a chain yet
constexpr float kBubblePopSec = 0.15f;
constexpr const char* kChainBubble = "back/Bubble0.png";
constexpr const char* kCreditBubble = "back/Bubble1.png";  // the chain buys time
constexpr zb::Color3 kCreditOutline{27, 86, 63};           // the green bubble's outline
constexpr float kCreditOutlineWidth = 1.5f;

// Spawn points: eleven rows about 72 apart; y above the bottom margin.
constexpr std::array<std::array<float, 2>, kSlotCount> kDropPoints = {{
    {245, 510},  {193, 585},  {290, 581},  {238, 656},  {165, 652},  {315, 654},  {186, 723},
    {278, 728},  {187, 799},  {255, 796},  {110, 801},  {335, 796},  {240, 872},  {165, 870},
    {315, 869},  {193, 939},  {290, 941},  {240, 1017}, {162, 1015}, {320, 1012}, {186, 1084},
    {252, 1089}, {120, 1085}, {345, 1088}, {244, 1156}, {160, 1160}, {318, 1162}, {80, 1157},
    {400, 1161}, {192, 1233}, {270, 1231}, {123, 1228}, {352, 1229}, {45, 1232},  {435, 1227},
}};

// Joins prefix, number and extension: "back/Neko/Neko" with kind 3 gives "back/Neko/Neko3.png".
std::string catImage(const char* prefix, int kind) {
    return std::string(prefix) + std::to_string(kind) + ".png";
}

float to_deg(float radians) {
    return static_cast<float>(radians * 180.0 / 3.141592653589793);
}

zb::Director& director() {
    return *zb::Director::get();
}
}  // namespace

// What one cleared cat's delayed calls carry. The cat is held, so that a refill check or a
// fresh start of an exercise that takes it out of the layer meanwhile cannot leave the calls
// with a dangling node.
struct PitLayer::Clearing {
    std::shared_ptr<zb::Node> cat;
    std::shared_ptr<zb::Node> lit;  // the brightened picture over it until it bursts
    // Copied at release, because dropCat or removeAllCats can overwrite the slot's entry in
    // nekoKinds before the delayed call runs.
    int kind = 0;
    // Place in the chain counted from 0, with vanished cats counted too; it picks the sound and
    // turns the puffs.
    int index = 0;
    bool together = true;  // hidden now, removed with the rest of the chain
};

PitLayer::~PitLayer() = default;

// Only collects names and loads nothing: three fixed pictures plus three for each kind, 3 + 6 * 3
// = 21 in all.
std::vector<std::string> PitLayer::effectPictures() {
    std::vector<std::string> pictures = {kChainBubble, kCreditBubble, PitCursor::kRingPicture};
    for (int k = 0; k < kCatKinds; ++k) {
        pictures.push_back(catImage("back/Neko/LNeko", k));
        pictures.push_back(catImage("back/Pop/Puff", k));
        pictures.push_back(catImage("back/Pop/Spark", k));
    }
    return pictures;
}

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. makeGame and clearingEffect create armatures by the names in these files, so initPit
// loads them all beforehand.
const std::vector<const char*>& PitLayer::pitAnimationFiles() {
    static const std::vector<const char*> files = {
        "back/Zabolin/Neko0/Neko0.ExportJson", "back/Zabolin/Neko1/Neko1.ExportJson",
        "back/Zabolin/Neko2/Neko2.ExportJson", "back/Zabolin/Neko3/Neko3.ExportJson",
        "back/derete2/derete2.ExportJson",
    };
    return files;
}

// ============================================================================================
// Creation and entering
// ============================================================================================

void PitLayer::initPit() {
    // The height alone decides both the choice of backdrop and the margin under the pit. Spawn
    // points and walls are computed from these values once, in enterPit, and do not follow a later
    // change.
    visibleSize = director().visibleSize();
    tallScreen = isTallScreen(visibleSize.height);
    bottomMargin = bottomMarginFor(visibleSize.height);

    // The handlers capture a plain pointer to this layer, so the listener must not outlive it.
    zb::TouchHandlers h;
    h.began = [this](const std::vector<zb::Touch>& t) { onTouchesBegan(t); };
    h.moved = [this](const std::vector<zb::Touch>& t) { onTouchesMoved(t); };
    h.ended = [this](const std::vector<zb::Touch>& t) { onTouchesEnded(t); };
    h.cancelled = [this](const std::vector<zb::Touch>& t) { onTouchesCancelled(t); };
    director().events().addTouchListener(this, h);

    for (const char* file : pitAnimationFiles()) zb::ArmatureData::shared().load(file);
    // Only the characters a score pop-up can show are prepared: the plus sign and the digits that
    // releaseChain writes.
    zb::Label::prepareFont(kDisplayFont, kScorePopupSize, "+0123456789");
    zb::Label::prepareFont(bonusWordFont(), kBonusWordSize, bonusWord());

    nekoKinds.fill(rules::kEmptyKind);
    battleTargets.fill(0);
    isChaining = inBattle = false;
    score = 0;
    feverCount = 0;
}

void PitLayer::enterPit() {
    // With no scene, or a world of another type, the cast gives null; the pit is then still built,
    // and gravity and speed stay as they were.
    if (auto* world = dynamic_cast<zb::PhysicsWorld*>(scene() ? scene()->world() : nullptr)) {
        world->setGravity({0, -48});
        world->setSpeed(4.5f);
    }
    makeGame();
    setDropPointXY();
    createWall();
}

// The clearing, the bonus follow-up and the start of a battle are delayed actions run on this
// layer, so stopping its actions here keeps them from firing after it has left the scene.
void PitLayer::onExit() {
    zb::Layer::onExit();
    unscheduleAllCallbacks();
    stopAllActions();
}

// The qualified name reaches the free function; without it the call would find this method again
// and recurse without end.
void PitLayer::soundPlay(const std::string& path) {
    zabolin::soundPlay(path);
}

// ============================================================================================
// The layout
// ============================================================================================

void PitLayer::makeGame() {
    const float W = visibleSize.width, H = visibleSize.height, m = bottomMargin;
    // The raw pointer is taken before the move, since the shared pointer is empty afterwards. From
    // then on the layer owns the node, and members such as fieldBackSprite only point at it.
    auto add = [this](std::shared_ptr<zb::Sprite> s, int z) {
        zb::Sprite* raw = s.get();
        addChild(std::move(s), z);
        return raw;
    };
    // Only a tall screen gets this backdrop; on others backSprite is not assigned here.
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
        // At z 5 this picture covers the cats, which are at 4, so they stay hidden until they fall
        // below its lower edge. sightLine takes that edge as the limit for play, and the 48 points
        // let it overlap the field picture beneath.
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
    // Fixed places 110 points apart, not scaled to the screen. With the 15 added below, the cats
    // stand at x 90, 200, 310 and 420; clearingEffect takes the 15 off again when it aims a
    // cleared cat at one.
    constexpr float kBigCatX[kBigCats] = {75, 185, 295, 405};
    for (int i = 0; i < kBigCats; ++i) {
        auto a = zb::Armature::create("Neko" + std::to_string(i));
        a->setPosition(kBigCatX[i] + 15, fieldTopSprite->position().y -
                                             fieldTopSprite->contentSize().height / 2 + 108);
        a->play(std::to_string(i) + "Normal");
        bigCats[i] = a.get();
        addChild(a, 19);
    }
    addFeverNodes();
    // the captions of the plaques are in the player's language
    const std::string L = std::to_string(CommonItem::sharedCommonItem()->m_notJapanese);
    // This frame places the rest of the meters: the time bar and the fever meter hang from its
    // position, and the score plaque takes its x from it but its y from the top of the screen.
    auto frame = zb::Sprite::create("back/metor/NTback" + L + ".png");
    const zb::Size fs = frame->contentSize();
    frame->setPosition(W - 15 - fs.width / 2 + 10, H - 15 - fs.height / 2 + 11.5f);
    zb::Sprite* timeFrame = add(frame, 16);
    auto meterBack = zb::Sprite::create("back/metor/Time1.png");
    meterBack->setPosition(timeFrame->position().x - meterBackLeft_, timeFrame->position().y + 8);
    zb::Sprite* back = add(meterBack, 14);
    auto bar = zb::Sprite::create("back/metor/Time0.png");
    // Anchored at its left end and set on the left edge of its backing, so a change of its x scale
    // moves only the right end.
    bar->setAnchor({0.0f, 0.5f});
    bar->setPosition(back->position().x - back->contentSize().width / 2, back->position().y);
    timeBar = add(bar, 15);
    auto fever = zb::Sprite::create("back/metor/Nmeter.png");
    fever->setPosition(timeFrame->position().x + 62, timeFrame->position().y);
    zb::Sprite* feverMeter = add(fever, 14);
    // All pips sit at the meter's own position, so each picture has to carry its own offset. The
    // files count from 1 while feverPips counts from 0; countBonusHit shows the hidden pips one at
    // a time.
    for (int j = 0; j < rules::kFeverPips; ++j) {
        auto pip = zb::Sprite::create("back/metor/N" + std::to_string(j + 1) + ".png");
        pip->setPosition(feverMeter->position());
        pip->setVisible(false);
        feverPips[j] = add(pip, 15);
    }
    auto scoreFrame = zb::Sprite::create("back/Sback" + L + ".png");
    const zb::Size ss = scoreFrame->contentSize();
    scoreFrame->setPosition(timeFrame->position().x - fs.width / 2 - 15 - ss.width / 2 + 14,
                            H - 15 - ss.height / 2 + 6);
    zb::Sprite* sf = add(scoreFrame, 16);
    // The lower of the two plaques' bottom edges. popup keeps its words under this height, so it
    // has to be set before the first pop-up.
    hudBottom_ = std::min(timeFrame->boundingBox().origin.y, sf->boundingBox().origin.y);
    auto label = zb::Label::create("0", kDisplayFont, 24);
    label->setTextColor(kPanelTextColor);
    // Anchored at its right end, so that a longer score grows to the left and stays inside the
    // plaque's right edge.
    label->setAnchor({1.0f, 0.5f});
    label->setPosition(sf->position().x + ss.width / 2 - 15, sf->position().y - 9);
    scoreLabel = label.get();
    addChild(label, 17);
    addControls();
}

void PitLayer::setDropPointXY() {
    // The y values of the table count from the bottom margin, so the lowest point, 510, ends up at
    // 560 with a margin of 50. The x values are used as they stand.
    for (int i = 0; i < kSlotCount; ++i) {
        dropX[i] = kDropPoints[i][0];
        dropY[i] = kDropPoints[i][1] + bottomMargin;
    }
}

void PitLayer::createWall() {
    const float W = visibleSize.width, m = bottomMargin;
    const zb::PhysicsMaterial wall{0.0f, 0.0f, 0.5f};
    // Makes a fixed body on a node of its own that the layer owns. The returned pointer only
    // observes that node.
    auto addStatic = [this](std::shared_ptr<zb::PhysicsBody> body, zb::Vec2 at, bool masked) {
        body->setDynamic(false);
        // Walls and lid are category 2 and collide with category 1, the cats. A cat's own mask in
        // dropCat is 3, that is 1 + 2, so it meets both other cats and these bodies. The floor is
        // added unmasked and keeps the engine's default masks.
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
    // A box 28 wide centred at x -14 spans -28 to 0, so its inner face lies exactly on the
    // screen's edge. The one on the right mirrors it, from W to W + 28.
    addStatic(zb::PhysicsBody::createBox({28, 1500}, wall), {-14, m + 750}, true);
    addStatic(zb::PhysicsBody::createBox({28, 1500}, wall), {W + 14, m + 750}, true);
    // Centred 1525 above the margin and 50 high, the lid rests on the walls' tops at 1500, and the
    // extra 56 in its width covers both walls. The highest spawn point is 1233, which leaves room
    // below it.
    zb::Node* lid =
        addStatic(zb::PhysicsBody::createBox({W + 56, 50}, wall), {W / 2, m + 1525}, true);
    lid->setAnchor({0.5f, 0.0f});
    // A shallow bowl, the same on both sides of x 240: 27 above the margin in the middle and 75 at
    // the ends. The points are already in the layer's coordinates, so the node that carries them
    // has to stay at 0, 0.
    const std::vector<zb::Vec2> floor = {{0, m + 75},   {60, m + 52},  {120, m + 38},
                                         {180, m + 30}, {240, m + 27}, {300, m + 30},
                                         {360, m + 38}, {420, m + 52}, {480, m + 75}};
    addStatic(zb::PhysicsBody::createEdgeChain(floor, wall, 1.0f), {0, 0}, false);
}

// ============================================================================================
// The cats
// ============================================================================================

zb::Sprite* PitLayer::catByTag(int tag) const {
    // Null for a cat that has gone, so callers test the result. A cat being cleared carries
    // another tag and is no longer found by its old one.
    return dynamic_cast<zb::Sprite*>(getChildByTag(tag));
}

// Before the layout exists the whole screen height counts as visible.
float PitLayer::sightLine() const {
    return fieldFrontSprite ? fieldFrontSprite->boundingBox().origin.y : visibleSize.height;
}

// Halfway between the bottom margin and the lower edge of the shelf: a margin of 50 and a shelf at
// 650 give 350. Without a shelf the screen height stands in for it.
float PitLayer::pitMiddle() const {
    const float shelf = fieldTopSprite ? fieldTopSprite->boundingBox().minY() : visibleSize.height;
    return (bottomMargin + shelf) / 2;
}

// Goes by the cat's centre, so one that is half covered by the counter already counts once its
// centre reaches the line. Null counts as out of sight.
bool PitLayer::inSight(const zb::Node* cat) const {
    return cat && cat->position().y <= sightLine();
}

// The range check keeps a foreign tag from indexing outside nekoKinds. Since the kind comes from
// the table and not from the sprite, it is still known after the sprite has gone, until the slot
// is refilled or emptied.
int PitLayer::kindOf(int tag) const {
    const int slot = rules::slotOf(tag);
    return slot >= 0 && slot < kSlotCount ? nekoKinds[slot] : rules::kEmptyKind;
}

// slot decides the tag and the entry in nekoKinds, while point only picks the spawn place, so the
// two are independent. The slot must hold no cat, because two children with one tag could not be
// told apart by catByTag.
void PitLayer::dropCat(int slot, int kind, int point) {
    auto cat = zb::Sprite::create(catImage("back/Neko/Neko", kind));
    cat->setPosition(dropX[point], dropY[point]);
    auto body = zb::PhysicsBody::createCircle(kCatRadius, zb::PhysicsMaterial{1.0f, 0.6f, 0.3f});
    body->setCategoryBitmask(1);
    body->setContactTestBitmask(3);
    body->setCollisionBitmask(3);
    // Kept because the shared pointer is moved into the sprite on the next line, while the body is
    // still needed for its impulse.
    zb::PhysicsBody* b = body.get();
    cat->setPhysicsBody(std::move(body));
    addChild(cat, 4, kCatTagBase + slot);
    nekoKinds[slot] = kind;
    // A kick towards the middle, and up a little.
    const float d = visibleSize.width / 2 - dropX[point];
    b->resetForces();
    b->applyImpulse({-300.0f * d, 5000.0f});
}

// Sprites and table are emptied together, so that no slot keeps a kind without a cat. Cats already
// being cleared have other tags and are left to finish.
void PitLayer::removeAllCats() {
    for (int i = 0; i < kSlotCount; ++i) {
        removeChildByTag(kCatTagBase + i);
        nekoKinds[i] = rules::kEmptyKind;
    }
}

// ============================================================================================
// Drawing a chain
// ============================================================================================

int PitLayer::catTagAt(zb::Vec2 p) const {
    // Only a cat the player can see can be taken: one whose centre is below the counter.
    for (int i = 0; i < kSlotCount; ++i) {
        const zb::Sprite* c = catByTag(kCatTagBase + i);
        // Where the boxes of two cats overlap, the lower slot wins. The box is square, so a touch
        // just outside the round picture at a corner still takes the cat.
        if (c && inSight(c) && c->boundingBox().contains(p)) return kCatTagBase + i;
    }
    return 0;
}

// Converts the touch to the layer's coordinates first, because cats are placed in those. On a miss
// tag is set to 0 and the result is null.
zb::Sprite* PitLayer::touchedCat(const zb::Touch& t, int& tag) const {
    tag = catTagAt(convertToNodeSpace(t.location));
    return tag ? catByTag(tag) : nullptr;
}

// The key source is noted even when the move is refused. cursorOwnsKeys is asked only if the
// cursor did not take the move.
bool PitLayer::cursorMove(zb::Vec2 direction, zb::KeySource from) {
    playedWith_ = from;
    if (!cursorAllowed()) return false;
    return cursor_.move(direction) || cursorOwnsKeys();
}

bool PitLayer::cursorHold(bool down, zb::KeySource from) {
    playedWith_ = from;
    // A finger put down before the pause is lifted whenever the key comes up.
    if (!down) return cursor_.hold(false);
    if (!cursorAllowed()) return false;
    return cursor_.hold(true) || cursorOwnsKeys();
}

// Forgets the key source as well, unlike cursorDropped, which leaves it set.
void PitLayer::cursorHide() {
    playedWith_.reset();
    cursor_.hide();
}

void PitLayer::cursorDropped() {
    cursor_.drop();
}

// The first touch that lies on a cat starts the chain and the others are ignored. Without one,
// nothing changes and the result is false.
bool PitLayer::startChain(const std::vector<zb::Touch>& touches) {
    for (const zb::Touch& t : touches) {
        int tag = 0;
        if (!touchedCat(t, tag)) continue;
        isChaining = true;
        markedTags.clear();
        chainTags.clear();
        hiddenChained_.clear();
        headTag = startTag = tag;
        // Marking comes before nekoTap, because it gives the start cat the marked picture too and
        // nekoTap(0) then sets that one back to plain. Both read the tags set just above.
        chainNekoChk();
        nekoTap(0);
        soundPlay("sound/droptap.ogg");
        return true;
    }
    return false;
}

// Reads the last entry of chainTags and not headTag, because nekoTap asks for the previous head
// after headTag has moved on. With neither tags nor dots it gives 0, 0.
zb::Vec2 PitLayer::headPosition() const {
    // The head may have fallen out of the pit and been removed: its dot stays where it was.
    if (!chainTags.empty())
        if (zb::Sprite* h = catByTag(chainTags.back())) return h->position();
    return chainDots.empty() ? zb::Vec2{} : chainDots.back()->position();
}

void PitLayer::onTouchesMoved(const std::vector<zb::Touch>& touches) {
    if (isChaining) moveChain(touches);
}

void PitLayer::moveChain(const std::vector<zb::Touch>& touches) {
    // At most one cat is handled per event: the first touch over a cat decides, and the rest are
    // dropped even if that cat allows no move.
    for (const zb::Touch& t : touches) {
        int tag = 0;
        zb::Sprite* cat = touchedCat(t, tag);
        if (!cat) continue;
        // Reach is measured between the two cats' centres as they are now, not from the finger, so
        // a moving pile can open or close a link.
        const zb::Vec2 head = headPosition();
        const bool reach =
            rules::withinReach(cat->position().x - head.x, cat->position().y - head.y);
        const rules::Move move =
            rules::decideMove(chainTags, headTag, tag, kindOf(tag) == kindOf(headTag), reach);
        if (move == rules::Move::None) return;
        // Set before nekoTap, which expects headTag to name the new head while chainTags still
        // ends with the old one. A move other than None and Add is treated as a step back, so a
        // further kind of move would need its own branch.
        headTag = tag;
        nekoTap(move == rules::Move::Add ? 1 : 2);
        soundPlay("sound/droptap.ogg");
        return;
    }
}

// A cancelled touch drops the chain through endTap alone, so it gives no points and the cats stay
// in play.
void PitLayer::onTouchesCancelled(const std::vector<zb::Touch>&) {
    if (isChaining) endTap();
}

void PitLayer::setCatImage(int tag, const char* prefix, int kind) {
    if (zb::Sprite* c = catByTag(tag)) c->setTexture(catImage(prefix, kind));
}

void PitLayer::applyLink(size_t index, zb::Vec2 p, zb::Vec2 q) {
    // atan2 takes dx first, so the angle is measured from straight up. A link of 130 points
    // straight to the right gets x scale 130 / 65 = 2 and rotation 90 + 90 = 180; one straight up
    // gets 0 + 90 = 90.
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

// Mode 0 starts a chain, 1 adds the cat in headTag and 2 steps back to it. In each case the head
// marker is made anew, at the last known place if the cat itself has gone.
void PitLayer::nekoTap(int mode) {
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
        // A step back takes away one dot and one bar from each of the two layers, which keeps the
        // three lists in step with chainTags.
        for (auto* list : {&chainDots, &chainBars, &chainBarTops}) {
            if (list->empty()) continue;
            list->back()->removeFromParent();
            list->pop_back();
        }
        // headTag already names the earlier cat, so the last entry of chainTags is the one being
        // left. It has to be unlit before the entry is popped.
        if (zb::Sprite* off = catByTag(chainTags.back())) unlight(off);
        chainTags.pop_back();
        countChain(false);
        return;
    }
    // Read before the new dot goes in: if the old head has gone, headPosition falls back on the
    // last dot, which would then be the new head's own and give a link of no length.
    const zb::Vec2 prev = headPosition();  // the cat before the new head
    auto dot = zb::Sprite::create("back/Ten.png");
    dot->setPosition(at);
    chainDots.push_back(dot.get());
    addChild(dot, 10);
    // The first cat has no bar, so there is one bar fewer than dots: bar i joins cats i and i + 1,
    // as chainUpkeep relies on.
    if (mode == 1) {
        auto lower = zb::Sprite::create("back/Bar0.png");
        auto upper = zb::Sprite::create("back/Bar1.png");
        chainBars.push_back(lower.get());
        chainBarTops.push_back(upper.get());
        addChild(lower, 8);
        addChild(upper, 9);
        applyLink(chainBars.size() - 1, prev, at);
    }
    // Takes back the marked picture the cat was given as a reachable one; the bright picture is
    // then laid over the plain one.
    setCatImage(headTag, "back/Neko/Neko", k);
    if (head) light(head, k);
    chainTags.push_back(headTag);
    countChain(true);
    noteHiddenChained();
}

// Lists each chained cat found above the line of sight once. A tag stays listed when its cat comes
// back into view or leaves the chain, until startChain empties the list; releaseChain passes the
// count on in r.hidden.
void PitLayer::noteHiddenChained() {
    for (int tag : chainTags) {
        zb::Sprite* c = catByTag(tag);
        if (!c || inSight(c)) continue;
        if (std::find(hiddenChained_.begin(), hiddenChained_.end(), tag) == hiddenChained_.end())
            hiddenChained_.push_back(tag);
    }
}

// The bright picture is a child of the cat, so it moves and turns with it. A cat that is already
// lit is left alone, so calling this twice adds no second picture.
void PitLayer::light(zb::Sprite* cat, int kind) {
    for (const auto& c : cat->children())
        if (c->name() == kLitName) return;
    auto lit = zb::Sprite::create(catImage("back/Neko/LNeko", kind));
    lit->setName(kLitName);
    lit->setPosition(cat->contentSize().width / 2, cat->contentSize().height / 2);
    cat->addChild(lit);
}

// The pictures are gathered first and removed afterwards, because removing them inside the loop
// would change the list being walked.
void PitLayer::unlight(zb::Node* cat) {
    std::vector<zb::Node*> lit;
    for (const auto& c : cat->children())
        if (c->name() == kLitName) lit.push_back(c.get());
    for (zb::Node* n : lit) n->removeFromParent();
}

void PitLayer::countChain(bool grew) {
    const int n = static_cast<int>(chainTags.size());
    // The bubble is made on the first count of a chain and endTap sets its pointer to null again,
    // so each chain gets a fresh one.
    if (!chainBubble_) {
        auto bubble = zb::Sprite::create(kChainBubble);
        const zb::Size bs = bubble->contentSize();
        // Puts the anchor on the tail's tip, so that the bubble is placed and scaled from there: a
        // picture of 60 by 50 gives 3 / 60 = 0.05 and 3 / 50 = 0.06. The test avoids dividing by
        // zero for a picture without a size.
        if (bs.width > 0 && bs.height > 0)
            bubble->setAnchor({kBubbleTip.x / bs.width, kBubbleTip.y / bs.height});
        bubble->setName(kBubbleName);
        auto count = zb::Label::create("", kDisplayFont, kBubbleFontSize);
        count->setTextColor(kPanelTextColor);
        count->setPosition(kBubbleCentre);
        chainCount_ = count.get();
        bubble->addChild(count);
        chainBubble_ = bubble.get();
        addChild(bubble, kPopupZ);
    }
    chainBubble_->setVisible(n >= kBubbleFromChain);
    const bool credit = rules::timeCredit(n) > 0;
    // The picture's name tells which look is on, so the swap happens only when the credit begins
    // or, after steps back, ends.
    if (credit != (chainBubble_->textureName() == kCreditBubble)) {
        chainBubble_->setTexture(credit ? kCreditBubble : kChainBubble);
        chainCount_->setTextColor(credit ? zb::kWhite : kPanelTextColor);
        chainCount_->enableOutline(kCreditOutline, credit ? kCreditOutlineWidth : 0.0f);
    }
    chainCount_->setString(std::to_string(n));
    placeChainBubble();
    // Only growth makes the bubble pop. A pop still running is stopped first, or two actions would
    // set the scale at once.
    if (grew && n >= kBubbleFromChain) {
        chainBubble_->stopAllActions();
        chainBubble_->setScale(kPopupInScale);
        chainBubble_->runAction(zb::backOut(zb::scaleTo(kBubblePopSec, 1.0f)));
    }
}

void PitLayer::placeChainBubble() {
    if (!chainBubble_) return;
    const zb::Vec2 head = headPosition();
    // The part of the bubble to the right of its tip. On a screen 480 wide with a picture of 60 it
    // is 57, so for a head at 470 the tip goes to 423 and not 492, and the bubble ends at the
    // edge.
    const float right = chainBubble_->contentSize().width - kBubbleTip.x;
    const float x = std::min(head.x + kBubbleOffset.x, visibleSize.width - right);
    chainBubble_->setPosition(x, head.y + kBubbleOffset.y);
}

void PitLayer::markReachable(int fromTag, bool skipChained) {
    const int k = kindOf(fromTag);
    markedTags.push_back(fromTag);
    // Spreads outward from cat to cat, with markedTags as both the queue and the result. The loop
    // goes by index because the list grows inside it, which would make an iterator invalid.
    for (size_t i = 0; i < markedTags.size(); ++i) {
        zb::Sprite* from = catByTag(markedTags[i]);
        if (!from) continue;
        const zb::Vec2 p = from->position();
        for (const auto& child : children()) {
            const int tag = child->tag();
            if (!rules::isCatTag(tag) || kindOf(tag) != k || !inSight(child.get())) continue;
            if (!rules::withinReach(child->position().x - p.x, child->position().y - p.y)) continue;
            if (std::find(markedTags.begin(), markedTags.end(), tag) != markedTags.end()) continue;
            // Chained cats are neither marked nor searched from, so the spread cannot pass through
            // the chain to cats beyond it.
            if (skipChained &&
                std::find(chainTags.begin(), chainTags.end(), tag) != chainTags.end())
                continue;
            markedTags.push_back(tag);
        }
    }
}

// Relies on startChain having emptied markedTags, since the search adds to whatever the list
// holds.
void PitLayer::chainNekoChk() {
    markReachable(startTag, false);
    const int k = kindOf(startTag);
    for (int tag : markedTags) setCatImage(tag, "back/Neko/MNeko", k);
}

void PitLayer::chainNekoChk2() {
    // The old marks are kept for clearing their pictures. All of them go back to plain before the
    // new ones are set; the other way round, a cat in both lists would lose its mark.
    const std::vector<int> old = markedTags;
    const int k = kindOf(headTag);
    markedTags.clear();
    markReachable(headTag, true);
    for (int tag : old) setCatImage(tag, "back/Neko/Neko", k);
    for (int tag : markedTags)
        if (std::find(chainTags.begin(), chainTags.end(), tag) == chainTags.end())
            setCatImage(tag, "back/Neko/MNeko", k);
}

// The cats keep moving while the chain is drawn, so dots, bars, marker and bubble are set again
// from their present places. A cat that has gone leaves its dot and bars where they were.
void PitLayer::chainUpkeep() {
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
    placeChainBubble();
    noteHiddenChained();
    // Comes after the moves because reach depends on where the cats are now, so the marks are
    // worked out afresh each time.
    chainNekoChk2();
}

// Takes down all that a chain has put on screen and is used both after a release and on a cancel.
// The tag lists are left filled until startChain clears them, so isChaining is what tells whether
// a chain is live.
void PitLayer::endTap() {
    for (int tag : markedTags) setCatImage(tag, "back/Neko/Neko", kindOf(tag));
    for (int tag : chainTags)
        if (zb::Sprite* c = catByTag(tag)) unlight(c);
    for (auto* list : {&chainDots, &chainBars, &chainBarTops}) {
        for (zb::Sprite* s : *list) s->removeFromParent();
        list->clear();
    }
    removeChildByTag(kHeadMarkerTag);
    if (chainBubble_) chainBubble_->removeFromParent();
    chainBubble_ = nullptr;
    chainCount_ = nullptr;
    isChaining = false;
}

// ============================================================================================
// Letting go: points, bonus hits and the clearing
// ============================================================================================

std::string PitLayer::bonusWord() {
    // The word and its font are chosen by the same flag, so the glyphs prepared in initPit match
    // what bonusFollowUp writes.
    return CommonItem::sharedCommonItem()->m_notJapanese ? "BONUS!" : "ボーナス！";
}

const char* PitLayer::bonusWordFont() {
    return CommonItem::sharedCommonItem()->m_notJapanese ? kDisplayFont : kDisplayFontJa;
}

zb::Label* PitLayer::popup(const std::string& text, float size, zb::Vec2 at) {
    return popup(text, kDisplayFont, size, kPanelTextColor, at);
}

zb::Label* PitLayer::popup(const std::string& text, const char* font, float size,
                           zb::Color3 outline, zb::Vec2 at) {
    auto label = zb::Label::create(text, font, size);
    label->setTextColor(zb::kWhite);
    label->enableOutline(outline, kPopupOutlineWidth);
    // Whole on screen, under the meters, all the way up its rise.
    const zb::Size cs = label->contentSize();
    const rules::Area area{kPopupMargin, kPopupMargin, visibleSize.width - kPopupMargin,
                           hudBottom_ - kPopupMargin};
    // The place is found for the word at its largest, so one 100 wide is fitted as 110, and the
    // full rise of 35 is counted in before it starts.
    const rules::Spot spot = rules::placePopup({at.x, at.y}, cs.width * kPopupSwell,
                                               cs.height * kPopupSwell, kPopupRise, area);
    label->setPosition(spot.x, spot.y);
    label->setName(kPopupName);
    label->setScale(kPopupInScale);
    addChild(label, kPopupZ);
    // The three parts run side by side and end with the rise: 0.15 s to pop in, 0.55 s solid and
    // 0.25 s of fading make up the 0.8 s. Only then does the label remove itself.
    label->runAction(
        zb::sequence(zb::spawn(zb::backOut(zb::scaleTo(kPopupInSec, 1.0f)),
                               zb::easeOut(zb::moveBy(kPopupRiseSec, {0, kPopupRise})),
                               zb::sequence(zb::delay(kPopupSolidSec), zb::fadeOut(kPopupFadeSec))),
                     zb::removeSelf()));
    return label.get();
}

// Goes by node name, so only pop-ups and the clearing's copies, puffs and twinkles are switched.
// The bright pictures over cats still waiting to burst have no such name and are not touched.
void PitLayer::showPassingNodes(bool on) {
    for (const auto& child : children())
        if (child->name() == kPopupName || child->name() == kPassingName) child->setVisible(on);
}

// The kind is checked before it is used as an index, so fever kinds without a big cat, or an empty
// slot, cannot reach into battleTargets.
bool PitLayer::hitsBigCat(const Release& r) const {
    return r.n >= rules::kBonusHitMinChain && inBattle && r.kind >= 0 && r.kind < kBigCats &&
           battleTargets[r.kind] == 1;
}

// The count goes up first, so the first hit shows pip 0; feverCount must be below kFeverPips on
// entry. Zeroing the target means this big cat cannot be struck again until goBattle opens it.
void PitLayer::countBonusHit(Release& r) {
    r.bonusHit = true;
    ++feverCount;
    feverPips[feverCount - 1]->setVisible(true);
    battleTargets[r.kind] = 0;
}

void PitLayer::judgeRelease(Release& r) {
    if (hitsBigCat(r)) countBonusHit(r);
}

void PitLayer::releaseChain() {
    Release r;
    r.n = static_cast<int>(chainTags.size());
    r.kind = kindOf(headTag);
    // Catches cats that went out of sight since the last upkeep, so that r.hidden is complete
    // before the release is judged.
    noteHiddenChained();
    r.hidden = static_cast<int>(hiddenChained_.size());
    judgeRelease(r);
    r.points = rules::chainPoints(r.n);
    score += r.points;

    // The pop-up sits on the first cat still in the pit (one may have fallen out meanwhile).
    zb::Sprite* anchorCat = nullptr;
    for (int tag : chainTags)
        if ((anchorCat = catByTag(tag))) break;
    if (anchorCat) popup("+" + std::to_string(r.points), kScorePopupSize, anchorCat->position());
    freezeAndClear(r);
    chainReleased(r);
    // Comes last because the steps above still read chainTags. The cleared cats have new tags by
    // now, so endTap does not find them and leaves their pictures alone.
    endTap();
}

void PitLayer::freezeAndClear(const Release& r) {
    const bool together = clearsTogether();
    float delay = 0.0f;
    // All cats are removed together once the last effect has begun: for 5 cats the effects start
    // at 0, 0.1, 0.2, 0.3 and 0.4 s and the removal comes at 0.5 s.
    const float removal = static_cast<float>(r.n * 0.1);
    int index = 0;
    for (int tag : chainTags) {
        zb::Sprite* cat = catByTag(tag);
        // A vanished cat still uses up its index but adds no delay, so the remaining effects
        // follow each other without a gap.
        if (!cat) {
            ++index;
            continue;
        }
        auto c = std::make_shared<Clearing>();
        c->cat = cat->shared_from_this();
        c->kind = r.kind;
        c->index = index++;
        c->together = together;
        cat->setOpacity(150);
        // The body stops moving but stays in place, so the cats resting on it do not drop before
        // it is cleared.
        if (zb::PhysicsBody* b = cat->physicsBody()) b->setDynamic(false);
        // Moves the tag from the cat range to the clearing range with the same slot, for example
        // kCatTagBase + 3 to kClearingTagBase + 3. From here on touches, marking and catByTag pass
        // the cat over, so it cannot be chained twice.
        cat->setTag(tag - (kCatTagBase - kClearingTagBase));
        // Until it bursts the let-go cat stays as bright as it was in the chain: its own
        // picture is see-through now, so the bright one is laid over it as a sibling.
        unlight(cat);
        auto lit = zb::Sprite::create(catImage("back/Neko/LNeko", r.kind));
        lit->setPosition(cat->position());
        lit->setRotation(cat->rotation());
        addChild(lit, kFrozenZ);
        c->lit = lit;
        const bool bonus = r.bonusHit;
        runAction(zb::sequence(zb::delay(delay),
                               zb::call([this, c, bonus] { clearingEffect(c, bonus); })));
        if (together)
            runAction(
                zb::sequence(zb::delay(removal), zb::call([c] { c->cat->removeFromParent(); })));
        delay = static_cast<float>(delay + static_cast<double>(kClearStepSec));
    }
    // After the loop delay is one step past the last effect, so 0.1 is taken off and the 0.3 s
    // flight added. With 7 cats the last effect starts at 0.6 s and the big cat reacts at 0.9 s,
    // as that cat arrives.
    if (r.bonusHit)
        runAction(zb::sequence(zb::delay(delay - 0.1f + 0.3f),
                               zb::call([this, r] { bonusFollowUp(r); })));
}

void PitLayer::clearingEffect(const std::shared_ptr<Clearing>& c, bool bonus) {
    zb::Node* cat = c->cat.get();
    const zb::Vec2 at = cat->position();
    auto copy = zb::Sprite::create(catImage("back/Neko/Neko", c->kind));
    copy->setPosition(at);
    copy->setOpacity(cat->opacity());
    copy->setRotation(cat->rotation());
    copy->setName(kPassingName);
    addChild(copy, kPassingZ);
    // On a bonus hit the cleared cats fly into the big cat and shrink to half size; otherwise they
    // shrink to nothing where they are.
    const bool flies = bonus && c->kind >= 0 && c->kind < kBigCats;
    zb::Vec2 into = at;
    if (flies) {
        const zb::Vec2 big = bigCats[c->kind]->position();
        into = {big.x - 15, big.y - 17};
        copy->runAction(
            zb::sequence(zb::spawn(zb::rotateBy(kSpinSec, 1440), zb::scaleTo(kSpinSec, 0.5f),
                                   zb::moveTo(kSpinSec, into)),
                         zb::removeSelf()));
    } else {
        copy->runAction(
            zb::sequence(zb::spawn(zb::rotateBy(kSpinSec, 1440), zb::scaleTo(kSpinSec, 0.0f)),
                         zb::removeSelf()));
    }
    if (!reducedMotion(director().settings())) {
        auto burst = zb::Armature::create("derete2");
        burst->setPosition(at);
        burst->setScale(0.7f);
        burst->play("derete2");
        zb::Node* b = burst.get();
        addChild(burst, 11);
        // Held by a shared pointer, so the removal a second later still has a valid node if the
        // burst has left the layer by then.
        std::shared_ptr<zb::Node> keepBurst = b->shared_from_this();
        runAction(zb::sequence(zb::delay(1.0f),
                               zb::call([keepBurst] { keepBurst->removeFromParent(); })));
    }

    popCat(at, cat->rotation(), c->kind, c->index, into, flies ? 0.5f : 0.0f);
    // Taken away only after popCat has put its own bright twin in the same place, so there is no
    // moment without a bright picture.
    if (c->lit) c->lit->removeFromParent();
    c->lit.reset();

    // There are five sounds, so the pitch number stops there: index 0 plays 1, index 4 and all
    // later ones play 5.
    const int s = std::min(c->index, 4) + 1;
    // In a chain cleared together the cat is only hidden here, and the action set up in
    // freezeAndClear removes it with the others. Otherwise it goes at once, one cat per step.
    if (c->together) {
        cat->setVisible(false);
        soundPlay("sound/del1_" + std::to_string(s) + ".ogg");
    } else {
        cat->removeFromParent();
        soundPlay("sound/del2_" + std::to_string(s) + ".ogg");
    }
}

void PitLayer::popCat(zb::Vec2 at, float rotation, int kind, int index, zb::Vec2 into,
                      float endScale) {
    auto passing = [this](const std::string& picture, zb::Vec2 p) {
        auto s = zb::Sprite::create(picture);
        s->setName(kPassingName);
        s->setPosition(p);
        zb::Sprite* raw = s.get();
        addChild(std::move(s), kPassingZ);
        return raw;
    };
    // The cat's bright twin swells, then spins away with the see-through copy under it, a
    // little ahead of it in size all the way, so the copy is never seen washed out.
    zb::Sprite* swell = passing(catImage("back/Neko/LNeko", kind), at);
    swell->setRotation(rotation);
    // Swelling for 0.07 s and shrinking for 0.23 s fill the same 0.3 s as the spin and the flight,
    // so all parts end together.
    swell->runAction(
        zb::sequence(zb::spawn(zb::rotateBy(kSpinSec, 1440), zb::moveTo(kSpinSec, into),
                               zb::sequence(zb::easeOut(zb::scaleTo(kSwellSec, kSwellScale)),
                                            zb::scaleTo(kSpinSec - kSwellSec, endScale))),
                     zb::removeSelf()));
    if (reducedMotion(director().settings())) return;  // the pop alone, nothing thrown
    // The directions turn a little from one cat of the chain to the next.
    const float turn = static_cast<float>(index % 3) * 20.0f;
    // Six puffs are 60 degrees apart. For index 4 the turn is 4 % 3 * 20 = 20, so they fly at 20,
    // 80, 140, 200, 260 and 320 degrees.
    for (int i = 0; i < kPuffs; ++i) {
        const float a = (turn + 360.0f * i / kPuffs) * kDegreesToRadians;
        const zb::Vec2 dir{std::cos(a), std::sin(a)};
        zb::Sprite* puff = passing(catImage("back/Pop/Puff", kind), at + dir * kPuffFrom);
        puff->setScale(0.5f);
        // The shares of each inner sequence add up to 1, so growing, shrinking and fading all end
        // with the flight at 0.36 s. The same holds for the twinkles below with their own length.
        puff->runAction(zb::sequence(
            zb::spawn(zb::easeOut(zb::moveBy(kPuffSec, dir * kPuffReach)),
                      zb::sequence(zb::easeOut(zb::scaleTo(kPuffSec * 0.35f, 1.15f)),
                                   zb::scaleTo(kPuffSec * 0.65f, 0.6f)),
                      zb::sequence(zb::delay(kPuffSec * 0.45f), zb::fadeOut(kPuffSec * 0.55f))),
            zb::removeSelf()));
    }
    for (int i = 0; i < kSparks; ++i) {
        // The extra 30 degrees put each twinkle midway between two puffs: with a turn of 20 they
        // fly at 50, 170 and 290.
        const float a = (turn + 30.0f + 360.0f * i / kSparks) * kDegreesToRadians;
        const zb::Vec2 dir{std::cos(a), std::sin(a)};
        zb::Sprite* spark = passing(catImage("back/Pop/Spark", kind), at + dir * kSparkFrom);
        spark->setScale(0.4f);
        spark->runAction(zb::sequence(
            zb::spawn(zb::easeOut(zb::moveBy(kSparkSec, dir * kSparkReach)),
                      zb::rotateBy(kSparkSec, 180),
                      zb::sequence(zb::backOut(zb::scaleTo(kSparkSec * 0.4f, 1.2f)),
                                   zb::scaleTo(kSparkSec * 0.6f, 0.3f)),
                      zb::sequence(zb::delay(kSparkSec * 0.5f), zb::fadeOut(kSparkSec * 0.5f))),
            zb::removeSelf()));
    }
}

void PitLayer::bonusFollowUp(const Release& r) {
    // Used as an index without a check, which holds because the call is set up only for a bonus
    // hit and hitsBigCat has already tested the range.
    const int kind = r.kind;
    bigCats[kind]->play(std::to_string(kind) + "Bashi");
    const zb::Vec2 big = bigCats[kind]->position();
    popup(bonusWord(), bonusWordFont(), kBonusWordSize, kBonusOutline,
          {big.x, big.y + kBonusWordAbove});
    soundPlay("sound/nya.ogg");
    runAction(zb::sequence(zb::delay(0.3f), zb::call([this] { soundPlay("sound/bashi.ogg"); })));
    // The release is captured by value, since the reference passed in would no longer be valid 0.9
    // s later. The big cat returns to its normal movement before bonusStrikeOver is told.
    runAction(zb::sequence(zb::delay(0.9f), zb::call([this, r] {
                               bigCats[r.kind]->play(std::to_string(r.kind) + "Normal");
                               bonusStrikeOver(r);
                           })));
}

// score is already complete at release; each call moves only the shown number, by one rollScore
// step. The label is rewritten only when that number changes.
void PitLayer::rollScoreLabel() {
    if (!scoreLabel) return;
    const int32_t next = rules::rollScore(scoreShown, score);
    if (next == scoreShown) return;
    scoreShown = next;
    scoreLabel->setString(CommonItem::formatNumber(scoreShown));
}

// ============================================================================================
// The big cats' battle
// ============================================================================================

void PitLayer::playBigCats(const char* movement) {
    // The movement names start with the big cat's number, so "Gan" becomes "0Gan", "1Gan" and so
    // on.
    for (int i = 0; i < kBigCats; ++i) bigCats[i]->play(std::to_string(i) + movement);
}

void PitLayer::goBattle() {
    playBigCats("Gan");
    soundPlay("sound/bikkuri.ogg");
    soundPlay("sound/nezumi.ogg");
    // The targets open 0.3 s after the alarm, together with the change of movement. All big cats
    // become targets again, including any struck before.
    runAction(zb::sequence(zb::delay(0.3f), zb::call([this] {
                               playBigCats("Hippari");
                               battleTargets.fill(1);
                               inBattle = true;
                           })));
}

}  // namespace zabolin
