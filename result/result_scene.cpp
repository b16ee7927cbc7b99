#include "result/result_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "app/common_item.h"
#include "app/motion.h"
#include "app/popup_scrim.h"
#include "app/scene_flow.h"
#include "app/screen_layout.h"
#include "app/server_requests.h"
#include "app/settings_keys.h"
#include "app/sound.h"
#include "engine/action.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/host.h"
#include "engine/label.h"
#include "engine/menu.h"
#include "engine/picture_file.h"
#include "engine/settings_store.h"
#include "engine/sprite.h"
#include "native/ad_spots.h"
#include "native/native_launcher.h"
#include "native/share.h"
#include "protocol/protocol.h"
#include "replay/replay_folder.h"
#include "result/best_scores.h"
#include "result/review_prompt.h"

namespace zabolin {
namespace {
constexpr size_t kMaxReplayUploadBytes = 256 * 1024;  // what the server takes; a game is a few kB

// The rows spread down the card, from this far apart up to the widest, so that no empty card is
// left under the third; its letters stay clear of the cats peeking over the card's bottom edge
// (their ears reach 276 points over the picture's bottom).
constexpr float kScoreRowGap = 48.0f;     // points between the rows' centres, at least
constexpr float kScoreRowGapMax = 64.0f;  // points
constexpr float kRowsFloor = 300.0f;      // points over the picture's bottom
constexpr float kRowsGap = 10.0f;         // points between the score and the best row
constexpr float kBestsRight = 435.0f;     // points: the best scores' right edge
constexpr float kRankNameX = 200.0f;
constexpr float kRowFontSize = 25.0f;
// the Japanese ranks in the heavy gothic, their kanji as tall as the Latin face's digits
constexpr float kRowFontSizeJa = 21.0f;
constexpr int kLabelZ = 6;
constexpr int kButtonZ = 4;
constexpr int kReviewWindowZ = 9;
constexpr int kReviewWindowTag = 9;
constexpr int kReviewButtonZ = 120;
constexpr float kReviewButtonGap = 20.0f;    // points between the two buttons
constexpr float kReviewButtonDrop = 120.0f;  // points below the window's centre
constexpr zb::Vec2 kShareButtonAt{135, 600};
// The banner is asked for when the screen has room for it above the layout's 640 points.
constexpr float kLayoutHeight = 640.0f;      // points
constexpr float kBannerRoomHeight = 110.0f;  // points
constexpr float kBannerHeight = 50.0f;       // points; the banner picture's own height

// Where the background draws its card and cup, in points above the picture's bottom edge (the
// picture moves up with bottomMargin; the labels and the share button do not).
constexpr float kCardTop = 632.0f;
constexpr zb::Vec2 kCupAt{100, 340};
constexpr float kCupReach = 68.0f;  // points from the cup's centre to the ears of its cat
constexpr int kDecorationZ = 2;     // over the background, under the buttons and labels
constexpr int kStickerZ = 7;        // over the labels

// The score is the screen's hero: a caption over large figures, centred right of the share
// button and shrunk only when a long score would not fit between the share button and the card.
constexpr float kScoreFontSize = 52.0f;
constexpr float kScoreCaptionSize = 20.0f;
constexpr float kScoreAt = 587.0f;       // points: the figures' centre where the screen allows
constexpr float kScoreColumnX = 318.0f;  // points: the centre of the column right of the share
constexpr float kScoreColumnW = 250.0f;  // points
constexpr float kStackGap = 6.0f;        // points between the ribbon, the score and the rows
constexpr float kCaptionGap = 2.0f;      // points

constexpr float kCountUpSec = 1.0f;  // the score runs up from 0 in this time
constexpr const char* kCountUpKey = "countUp";
// When the count ends, the rows under a score that entered the table step down, the old third
// leaves, and the score slides into its row.
constexpr float kStepDownSec = 0.3f;
constexpr float kLandPopSec = 0.12f;
constexpr float kLandScale = 1.15f;  // it lands a little large, then settles
constexpr float kSlideInSec = 0.3f;
constexpr float kSlideInReach = 16.0f;  // points right of its place it starts from
constexpr float kRankNameRoom = 60.0f;  // points the rank's name takes, with a gap

constexpr float kHeadingGap = 4.0f;  // points kept under the top of the screen
constexpr float kHeadingSwayDeg = 3.0f;
constexpr float kHeadingSwaySec = 1.6f;
constexpr float kRadiansPerDegree = 3.14159265f / 180.0f;

// The new best's sticker sits left of the best three, between the share button and the cup,
// pointing at the row the new best moves into.
constexpr float kStickerTilt = -4.0f;  // degrees
constexpr float kStickerX = 104.0f;    // points
constexpr float kStickerScale = 0.9f;  // its words at the readable size
constexpr float kStickerMinScale = 0.7f;
constexpr float kStickerBreath = 1.06f;
constexpr float kStickerPopSec = 0.45f;
constexpr float kStickerBreathSec = 0.8f;
constexpr int kBurstSparkles = 8;
constexpr float kBurstSec = 0.6f;
constexpr float kBurstReach = 80.0f;  // points the sparkles fly out

constexpr const char* kSparkle = "back/rSparkle.png";
constexpr float kTwinkleRestSec = 1.4f;

zb::Director& director() {
    return *zb::Director::get();
}
CommonItem* common() {
    return CommonItem::sharedCommonItem();
}

zb::Label* addLabel(zb::Node* layer, const std::string& text, const char* font, float size,
                    zb::Vec2 anchor, zb::Vec2 at) {
    auto l = zb::Label::create(text, font, size);
    l->setTextColor(kPanelTextColor);
    l->setAnchor(anchor);
    l->setPosition(at);
    layer->addChild(l, kLabelZ);
    return l.get();
}

bool bannerAsked(float H, float bottomMargin) {
    return H >= bottomMargin + kLayoutHeight + kBannerRoomHeight;
}

std::string bestText(int32_t score) {
    return CommonItem::formatNumber(score) + common()->m_scoreUnit;
}

// The table as it stood before this game, in the order the fold reads it.
std::array<int32_t, 3> storedBests() {
    const zb::SettingsStore& store = director().settings();
    std::array<int32_t, 3> stored{};
    const char* keys[] = {keys::kScore1, keys::kScore2, keys::kScore3};
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = store.getInt(keys[i], 0);
    return foldScore(stored, 0).top;
}

// A sparkle that flashes now and then, first after `phase` seconds.
void twinkle(zb::Node* layer, zb::Vec2 at, float phase) {
    if (reducedMotion(director().settings())) return;
    auto s = zb::Sprite::create(kSparkle);
    s->setPosition(at);
    s->setScale(0.0f);
    s->runAction(zb::sequence(
        zb::delay(phase),
        zb::repeatForever(zb::sequence(zb::spawn(zb::scaleTo(0.3f, 1.0f), zb::rotateBy(0.3f, 45)),
                                       zb::spawn(zb::scaleTo(0.4f, 0.0f), zb::rotateBy(0.4f, 45)),
                                       zb::delay(kTwinkleRestSec)))));
    layer->addChild(s, kDecorationZ);
}
}  // namespace

namespace {
// Every picture the screen can show as it opens and in its first seconds, in this language and
// at this height: the background, the buttons, the ribbon, the sparkles, the new best's sticker
// and the review window.
std::vector<std::string> resultPictures() {
    const std::string L = std::to_string(common()->m_notJapanese);
    std::vector<std::string> pictures = {"back/rBack.png",
                                         "button/sukoa_ritoraibotan" + L + ".png",
                                         "button/sukoa_ritoraibotan_Push" + L + ".png",
                                         "button/Game" + L + ".png",
                                         "button/Game_Push" + L + ".png",
                                         "button/tback" + L + ".png",
                                         "button/tback_P" + L + ".png",
                                         "button/Twitter" + L + ".png",
                                         "button/Twitter_Push" + L + ".png",
                                         "back/rRibbon" + L + ".png",
                                         kSparkle,
                                         "back/rNew" + L + ".png",
                                         kPopupScrimPicture,
                                         "button/ReviewWindow.png",
                                         "button/Review_Kondo.png",
                                         "button/Review_Kondo_Push.png",
                                         "button/Review_Neko.png",
                                         "button/Review_neko_Push.png"};
    if (isTallScreen(director().visibleSize().height)) pictures.push_back("back/back3.png");
    return pictures;
}
}  // namespace

void ResultScene::prepare() {
    director().textures().preloadInBackground(resultPictures());
}

// In its scene before it is built, so the banner's replies know which scene asked.
zb::ScenePtr ResultScene::createScene() {
    return zb::createSceneAround<ResultScene>();
}

ResultScene::ResultScene() : BannerLayer(kSceneResult) {}
ResultScene::~ResultScene() = default;

bool ResultScene::init() {
    zb::TouchHandlers touch;
    touch.ended = [this](const std::vector<zb::Touch>& t) { onTouchesEnded(t); };
    director().events().addTouchListener(this, touch);
    visibleSize = director().visibleSize();
    const float W = visibleSize.width, H = visibleSize.height;
    bottomMargin = bottomMarginFor(H);
    CommonItem* ci = common();
    const std::string L = std::to_string(ci->m_notJapanese);

    auto back = zb::Sprite::create("back/rBack.png");
    back->setAnchor({0.5f, 0.0f});
    back->setPosition(W / 2, bottomMargin);
    addChild(back, 1);
    if (isTallScreen(H)) {
        auto strip = zb::Sprite::create("back/back3.png");
        strip->setAnchor({0.5f, 0.0f});
        strip->setPosition(W / 2, 0);
        addChild(strip, 1);
    }

    zb::MenuItem* retry = zb::addMenuButton(
        this, "button/sukoa_ritoraibotan" + L + ".png",
        "button/sukoa_ritoraibotan_Push" + L + ".png", [this](zb::Node* s) { tapRetry(s); },
        kButtonZ);
    retry->setName("retry");  // the autoplay bot finds it by this name
    const float hr = retry->contentSize().height;
    retry->setPosition(W / 2, bottomMargin + 15 + hr / 2 + 8);
    const float yr = retry->position().y;
    zb::MenuItem* apps = zb::addMenuButton(
        this, "button/Game" + L + ".png", "button/Game_Push" + L + ".png",
        [this](zb::Node* s) { tapOsusume(s); }, kButtonZ);
    apps->setName("apps");
    apps->setPosition(W / 2 + W / 4, yr + hr / 2 + 15 + 8 + apps->contentSize().height / 2);
    zb::MenuItem* title = zb::addMenuButton(
        this, "button/tback" + L + ".png", "button/tback_P" + L + ".png",
        [this](zb::Node* s) { tapTitle(s); }, kButtonZ);
    title->setName("title");
    title->setPosition(W / 4, yr + hr / 2 + 15 + 8 + title->contentSize().height / 2);
    zb::MenuItem* share = zb::addMenuButton(
        this, "button/Twitter" + L + ".png", "button/Twitter_Push" + L + ".png",
        [this](zb::Node* s) { tapTwitter(s); }, kButtonZ);
    share->setName("twitter");

    // Top down, each under the one above: the ribbon, the score with the share button beside
    // it, the best three right under the score (the new best's sticker goes beside them, so no
    // gap is kept for it). The score and the share button keep their own places where the
    // screen is tall enough.
    const float scoreBottom = addScore(addHeading(), share);

    // The table shows the bests this game is measured against until its score has counted up.
    // The rows are spaced by the figures, which are set alike in every language.
    shownBests = storedBests();
    rankUpdate();
    for (int i = 0; i < 3; ++i) {
        bestLabels[i] = addLabel(this, bestText(shownBests[i]), kDisplayFont, kRowFontSize,
                                 {1.0f, 0.5f}, {kBestsRight, 0});
        if (i == 0) {
            const float h = bestLabels[i]->contentSize().height;
            rowTop = scoreBottom - kRowsGap - h / 2;
            const float lowest = bottomMargin + kRowsFloor + h / 2;  // the third row's centre
            rowGap = std::clamp((rowTop - lowest) / 2, kScoreRowGap, kScoreRowGapMax);
        }
        bestLabels[i]->setPosition(kBestsRight, rowY(i));
        bestLabels[i]->setName("best" + std::to_string(i + 1));
    }
    const bool japanese = ci->m_notJapanese == 0;
    const char* ranks[2][3] = {{"1位", "2位", "3位"}, {"1st", "2nd", "3rd"}};
    for (int i = 0; i < 3; ++i)
        addLabel(this, ranks[japanese ? 0 : 1][i], japanese ? kDisplayFontJa : kDisplayFont,
                 japanese ? kRowFontSizeJa : kRowFontSize, {0.0f, 0.5f}, {kRankNameX, rowY(i)});
    addCupShine();

    zabolin::startResultMusic();
    firstFrameFlg = reviewFlg = tapLock = false;
    if (bannerAsked(H, bottomMargin)) execGetHttpRequestGetBannerURL();
    return true;
}

float ResultScene::rowY(int row) const {
    return rowTop - rowGap * static_cast<float>(row);
}

// The RESULT ribbon, swaying a little, hangs on the card's top edge where there is room;
// otherwise it comes down onto the card, under the top of the screen and the banner.
// Returns how low it reaches.
float ResultScene::addHeading() {
    const float W = visibleSize.width, H = visibleSize.height;
    auto ribbon = zb::Sprite::create("back/rRibbon" + std::to_string(common()->m_notJapanese) + ".png");
    ribbon->setName("heading");
    const zb::Size size = ribbon->contentSize();
    // how far a corner rises as it sways
    const float sway = size.width / 2 * std::sin(kHeadingSwayDeg / 2 * kRadiansPerDegree);
    const float top = H - (bannerAsked(H, bottomMargin) ? kBannerHeight : 0.0f) - kHeadingGap;
    const zb::Vec2 at{W / 2, std::min(bottomMargin + kCardTop, top - size.height / 2 - sway)};
    ribbon->setPosition(at);
    ribbon->setRotation(-kHeadingSwayDeg / 2);
    if (!reducedMotion(director().settings()))
        ribbon->runAction(
            zb::repeatForever(zb::sequence(zb::rotateBy(kHeadingSwaySec, kHeadingSwayDeg),
                                           zb::rotateBy(kHeadingSwaySec, -kHeadingSwayDeg))));
    addChild(ribbon, kDecorationZ);
    const float reach = size.width / 2 + 6;
    twinkle(this, {at.x - reach, at.y + 12}, 0.2f);
    twinkle(this, {at.x + reach, at.y - 6}, 1.0f);
    return at.y - size.height / 2 - sway;
}

// The caption over the figures; the share button beside them, level with the caption's top
// where its own place would reach up into the ribbon. Returns how low the figures reach.
float ResultScene::addScore(float ribbonBottom, zb::MenuItem* share) {
    const bool japanese = common()->m_notJapanese == 0;
    const float top = ribbonBottom - kStackGap;
    zb::Label* caption =
        addLabel(this, japanese ? "スコア" : "SCORE", japanese ? kDisplayFontJa : kDisplayFont,
                 kScoreCaptionSize, {0.5f, 0.5f}, {kScoreColumnX, 0});
    caption->setName("scoreCaption");
    // sized by the final text, so the count never grows past the column
    scoreLabel = addLabel(this, CommonItem::formatNumber(common()->m_lastScore), kDisplayFont,
                          kScoreFontSize, {0.5f, 0.5f}, {kScoreColumnX, 0});
    scoreLabel->setName("score");
    const float width = scoreLabel->contentSize().width;
    if (width > kScoreColumnW) scoreLabel->setScale(kScoreColumnW / width);
    const float ch = caption->contentSize().height;
    const float sh = scoreLabel->contentSize().height * scoreLabel->scaleY();
    const float y = std::min(kScoreAt, top - ch - kCaptionGap - sh / 2);
    scoreLabel->setPosition(kScoreColumnX, y);
    caption->setPosition(kScoreColumnX, y + sh / 2 + kCaptionGap + ch / 2);

    const float hs = share->contentSize().height;
    share->setPosition(kShareButtonAt.x, std::min(kShareButtonAt.y, top - hs / 2));
    shareBottom = share->position().y - hs / 2;
    return y - sh / 2;
}

// The cup on the background catches the light now and then.
void ResultScene::addCupShine() {
    const zb::Vec2 cup{kCupAt.x, bottomMargin + kCupAt.y};
    twinkle(this, {cup.x - 13, cup.y + 14}, 0.6f);
    twinkle(this, {cup.x + 17, cup.y - 4}, 1.5f);
}

void ResultScene::rankUpdate() {
    const BestScores folded = zabolin::rankUpdate(director().settings(), common()->m_lastScore);
    newBests = folded.top;
    newRecordFlg = folded.newBest;
    if (newRecordFlg) execGetHttpRequestUpdScore(std::to_string(common()->m_lastScore));
}

// A new best goes to the online ranking, fire-and-forget; nothing on screen waits for it.
void ResultScene::execGetHttpRequestUpdScore(const std::string& score) {
    const int32_t uid = director().settings().getInt(keys::kRankUid, 0);
    ServerRequests::shared().sendDetached(
        protocol::scoreUpdateRequest(uid,
                                     static_cast<int32_t>(std::strtol(score.c_str(), nullptr, 10))),
        &ResultScene::onHttpRequestCompletedUpdScore);
}

// Touches only the settings store, so a reply that comes after the player has moved on is
// handled all the same. Only a real id (1 to 2147483647) replaces the stored one: a broken
// reply must never cost the player their place in the ranking. The replay follows only to a
// server that said, on this very reply, that it takes replays.
bool ResultScene::onHttpRequestCompletedUpdScore(const zb::HttpReply& reply) {
    if (!reply.ok) return false;
    const protocol::ScoreUpdateReply r = protocol::parseScoreUpdate(reply.body);
    zb::Director* d = zb::Director::get();
    if (!r.success || !r.uid || !d) return false;
    d->settings().setInt(keys::kRankUid, *r.uid);
    const std::string* offer = reply.header(protocol::kReplaysHeader);
    if (offer && *offer == protocol::kReplaysTaken) execPostHttpRequestReplay(*r.uid);
    return true;
}

// The accepted best's replay follows it to the server, which plays it again to vouch for the
// score. Read when the update is answered: the game saved it before the update went out.
void ResultScene::execPostHttpRequestReplay(int32_t uid) {
    zb::Director* d = zb::Director::get();
    if (!d) return;
    const ReplayFolder replays(d->host().writableDir() + "/" + kReplayFolderName);
    std::ifstream in(replays.bestPath(), std::ios::binary);
    std::string bytes(kMaxReplayUploadBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.empty() || bytes.size() > kMaxReplayUploadBytes) return;  // none, or not ours
    ServerRequests::shared().postDetached(protocol::replayUploadRequest(uid), std::move(bytes),
                                          &ResultScene::onHttpRequestCompletedReplay);
}

// Nothing depends on it: a server too busy for the check changes nothing here.
bool ResultScene::onHttpRequestCompletedReplay(const zb::HttpReply& reply) {
    return reply.ok && reply.body == protocol::kSuccess;
}

void ResultScene::onEnter() {
    zb::Layer::onEnter();
    play();
}

void ResultScene::play() {
    scheduleUpdate();
}

void ResultScene::update(float) {
    if (newRecordFlg) {
        scheduleNewRecordSound(*this);
        // Counted in every language, so a device switched to Japanese later carries on the count.
        zb::SettingsStore& store = director().settings();
        store.setInt(keys::kReviewCount, store.getInt(keys::kReviewCount, 0) + 1);
    }
    if (firstFrameFlg) return;
    firstFrameFlg = true;
    startScoreCount();
    if (newRecordFlg) celebrateNewBest();
    afterGamePrompt();
    newRecordFlg = false;
}

// The score runs up from 0, fast at first and settling on the game's score, which it shows
// exactly once the second is over.
void ResultScene::startScoreCount() {
    countElapsed = 0;
    scoreLabel->setString(CommonItem::formatNumber(0));
    schedule(
        [this](float dt) {
            countElapsed += dt;
            const float t = std::min(1.0f, countElapsed / kCountUpSec);
            const float eased = 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t);
            const int32_t score = common()->m_lastScore;
            scoreLabel->setString(CommonItem::formatNumber(
                t < 1.0f ? static_cast<int32_t>(std::lround(static_cast<double>(score) * eased))
                         : score));
            if (t < 1.0f) return;
            unschedule(kCountUpKey);
            moveNewBestIn();
        },
        0.0f, kCountUpKey);
}

// A score that made the table takes its row without crossing another: the rows under it step
// down and the old third fades away, then the score slides into the room they made, from the
// card's edge side so that it never passes over its row's rank.
void ResultScene::moveNewBestIn() {
    size_t place = 0;
    while (place < newBests.size() && newBests[place] == shownBests[place]) ++place;
    if (place == newBests.size()) return;
    zb::Label* leaving = bestLabels[2];
    leaving->setName("");
    leaving->runAction(zb::sequence(
        zb::spawn(zb::moveBy(kStepDownSec, {0, -rowGap / 2}), zb::fadeOut(kStepDownSec)),
        zb::removeSelf()));
    for (size_t i = 2; i > place; --i) {
        bestLabels[i] = bestLabels[i - 1];
        bestLabels[i]->runAction(
            zb::moveTo(kStepDownSec, {kBestsRight, rowY(static_cast<int>(i))}));
    }
    const zb::Vec2 row{kBestsRight, rowY(static_cast<int>(place))};
    zb::Label* arriving = addLabel(this, bestText(newBests[place]), kDisplayFont, kRowFontSize,
                                   {1.0f, 0.5f}, {row.x + kSlideInReach, row.y});
    // it lands a little large, but never reaching over to the rank's name
    const float land = std::min(
        kLandScale, (kBestsRight - kRankNameX - kRankNameRoom) / arriving->contentSize().width);
    arriving->setOpacity(0);
    arriving->runAction(
        zb::sequence(zb::delay(kStepDownSec),
                     zb::spawn(zb::easeOut(zb::moveTo(kSlideInSec, row)),
                               zb::easeOut(zb::scaleTo(kSlideInSec, std::max(1.0f, land))),
                               zb::fadeIn(kSlideInSec)),
                     zb::scaleTo(kLandPopSec, 1.0f)));
    bestLabels[place] = arriving;
    for (size_t i = 0; i < bestLabels.size(); ++i)
        bestLabels[i]->setName("best" + std::to_string(i + 1));
    shownBests = newBests;
}

// Between the share button and the cup, as large as that room allows; returns the scale.
float ResultScene::placeSticker(zb::Sprite& sticker) const {
    const zb::Size size = sticker.contentSize();
    const float tilt = std::abs(kStickerTilt) * kRadiansPerDegree;
    const float upright =  // height of the tilted sticker at scale 1, breathing in
        (size.height * std::cos(tilt) + size.width * std::sin(tilt)) * kStickerBreath;
    const float top = shareBottom - kStackGap;
    const float room = top - (bottomMargin + kCupAt.y + kCupReach);
    const float scale = std::clamp(room / upright, kStickerMinScale, kStickerScale);
    sticker.setPosition(kStickerX, top - std::max(room, scale * upright) / 2);
    return scale;
}

// With the jingle: the sticker pops onto the card with a burst of sparkles, then breathes.
void ResultScene::celebrateNewBest() {
    auto sticker =
        zb::Sprite::create("back/rNew" + std::to_string(common()->m_notJapanese) + ".png");
    const float scale = placeSticker(*sticker);
    const zb::Vec2 at = sticker->position();
    sticker->setName("newRecord");
    sticker->setRotation(kStickerTilt);
    sticker->setScale(0.0f);
    addChild(sticker, kStickerZ);
    // It pops on with the jingle even on a still screen, which tells of the new best; there it
    // then stays still.
    const bool still = reducedMotion(director().settings());
    sticker->runAction(zb::sequence(
        zb::delay(kNewRecordDelaySec), zb::bounceOut(zb::scaleTo(kStickerPopSec, scale)),
        still
            ? zb::delay(0)
            : zb::repeatForever(zb::sequence(zb::scaleTo(kStickerBreathSec, scale * kStickerBreath),
                                             zb::scaleTo(kStickerBreathSec, scale)))));
    if (still) return;
    for (int i = 0; i < kBurstSparkles; ++i) {
        const float a = (22.5f + 360.0f * i / kBurstSparkles) * kRadiansPerDegree;
        const zb::Vec2 reach{std::cos(a) * kBurstReach * 1.4f, std::sin(a) * kBurstReach};
        auto s = zb::Sprite::create(kSparkle);
        s->setPosition(at);
        s->setScale(0.0f);
        s->runAction(zb::sequence(
            zb::delay(kNewRecordDelaySec),
            zb::spawn(zb::moveBy(kBurstSec, reach),
                      zb::sequence(zb::scaleTo(kBurstSec * 0.3f, 1.3f),
                                   zb::scaleTo(kBurstSec * 0.7f, 0.4f)),
                      zb::sequence(zb::delay(kBurstSec * 0.5f), zb::fadeOut(kBurstSec * 0.5f)),
                      zb::rotateBy(kBurstSec, 180)),
            zb::removeSelf()));
        addChild(s, kStickerZ);
    }
}

void ResultScene::afterGamePrompt() {
    const zb::SettingsStore& store = director().settings();
    const AfterGame choice =
        afterGameChoice(common()->m_notJapanese == 0, newRecordFlg,
                        store.getInt(keys::kReviewCount, 0), store.getInt(keys::kReviewNo, 0));
    if (choice == AfterGame::ReviewWindow)
        openReviewWindow();
    else
        showAfterGameAd();  // the spot on Japanese devices, the host's interstitial elsewhere
}

void ResultScene::openReviewWindow() {
    const float W = visibleSize.width, H = visibleSize.height;
    reviewScrim = addPopupScrim(this, kReviewWindowZ);
    auto window = zb::Sprite::create("button/ReviewWindow.png");
    window->setTag(kReviewWindowTag);
    window->setPosition(W / 2, H / 2);
    reviewWindow = window.get();
    addChild(window, kReviewWindowZ);

    const float y = H / 2 - kReviewButtonDrop;
    zb::MenuItem* later = zb::addMenuButton(
        this, "button/Review_Kondo.png", "button/Review_Kondo_Push.png",
        [this](zb::Node* s) { tapReviewAfter(s); }, kReviewButtonZ);
    later->setName("reviewLater");  // the autoplay bot closes the window with it
    later->setPosition(W / 2 - kReviewButtonGap / 2 - later->contentSize().width / 2, y);
    reviewLaterMenu = later->parent();
    zb::MenuItem* ok = zb::addMenuButton(
        this, "button/Review_Neko.png", "button/Review_neko_Push.png",
        [this](zb::Node* s) { tapReviewOK(s); }, kReviewButtonZ);
    ok->setPosition(W / 2 + kReviewButtonGap / 2 + ok->contentSize().width / 2, y);
    reviewOkMenu = ok->parent();
    reviewFlg = true;
}

// Not now: nothing is stored, so the window comes back at the next third new best.
void ResultScene::tapReviewAfter(zb::Node*) {
    if (tapLock) return;
    tapLock = true;
    soundPlay(kButtonSound);
    reviewFlg = false;
    delReviewWin();
    tapLock = false;
}

// Stored before the store page opens: should the page fail to open, the player is still not
// asked again.
void ResultScene::tapReviewOK(zb::Node*) {
    if (tapLock) return;
    tapLock = true;
    soundPlay(kButtonSound);
    reviewFlg = false;
    director().settings().setInt(keys::kReviewNo, 1);
    delReviewWin();
    NativeLauncher::openURL(common()->m_reviewUrl);
    tapLock = false;
}

void ResultScene::delReviewWin() {
    for (zb::Node** n : {&reviewWindow, &reviewLaterMenu, &reviewOkMenu, &reviewScrim}) {
        if (*n) removeChild(*n);
        *n = nullptr;
    }
}

void ResultScene::soundPlay(const std::string& path) {
    zabolin::soundPlay(path);
}

void ResultScene::leave(bool retry) {
    if (reviewFlg || tapLock) return;
    tapLock = true;  // for good: the scene is on its way out
    goToScene(this, retry ? FlowEvent::ResultRetry : FlowEvent::ResultTitle);
}

void ResultScene::tapTitle(zb::Node*) {
    leave(false);
}
void ResultScene::tapRetry(zb::Node*) {
    leave(true);
}

void ResultScene::tapOsusume(zb::Node*) {
    if (reviewFlg || tapLock) return;
    tapLock = true;
    soundPlay(kButtonSound);
    NativeLauncher::openURL(common()->m_developerUrl);
    tapLock = false;
}

// The capture is written first; the dialog opens once it is, and the button works again then.
void ResultScene::tapTwitter(zb::Node*) {
    if (reviewFlg || tapLock) return;
    tapLock = true;
    soundPlay(kButtonSound);
    zb::captureScreen(
        *this, shareFilePath(kResultShareFile),
        [this](bool succeeded, const std::string& file) { afterCaptured(succeeded, file); });
}

void ResultScene::afterCaptured(bool succeeded, const std::string& file) {
    if (succeeded)
        openShareDialog(resultShareText(*common()), file);
    else
        showShareNotice(
            shareNoticeText(ShareOutcome::PictureNotWritten, common()->m_notJapanese == 0, ""));
    tapLock = false;
}

// Only the banner listens here; the buttons are menus of their own.
void ResultScene::onTouchesEnded(const std::vector<zb::Touch>& touches) {
    for (const zb::Touch& t : touches)
        if (touchBanner(t.location)) return;
}

}  // namespace zabolin
