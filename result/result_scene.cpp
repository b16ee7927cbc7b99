#include "result/result_scene.h"

#include "app/common_item.h"
#include "app/scene_flow.h"
#include "app/screen_layout.h"
#include "app/settings_keys.h"
#include "app/sound.h"
#include "engine/action.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/menu.h"
#include "engine/settings_store.h"
#include "engine/sprite.h"
#include "native/native_launcher.h"
#include "result/best_scores.h"

namespace zabolin {
namespace {
constexpr float kScoreRowTop = 480.0f;  // points; rows 48 apart
constexpr float kScoreRowGap = 48.0f;
constexpr int kButtonZ = 4;

zb::Director& director() {
    return *zb::Director::get();
}
CommonItem* common() {
    return CommonItem::sharedCommonItem();
}

void addLabel(zb::Node* layer, const std::string& text, float size, zb::Vec2 anchor, zb::Vec2 at) {
    auto l = zb::Label::create(text, kDisplayFont, size);
    l->setTextColor(kPanelTextColor);
    l->setAnchor(anchor);
    l->setPosition(at);
    layer->addChild(l, 6);
}
}  // namespace

zb::ScenePtr ResultScene::createScene() {
    return zb::createSceneWith<ResultScene>();
}

ResultScene::ResultScene() = default;
ResultScene::~ResultScene() = default;

bool ResultScene::init() {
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
    apps->setPosition(W / 2 + W / 4, yr + hr / 2 + 15 + 8 + apps->contentSize().height / 2);
    zb::MenuItem* title = zb::addMenuButton(
        this, "button/tback" + L + ".png", "button/tback_P" + L + ".png",
        [this](zb::Node* s) { tapTitle(s); }, kButtonZ);
    title->setName("title");
    title->setPosition(W / 4, yr + hr / 2 + 15 + 8 + title->contentSize().height / 2);

    addLabel(this, CommonItem::formatNumber(ci->m_lastScore), 30, {1.0f, 0.5f}, {407, 587});
    const char* ranks[] = {"1st", "2nd", "3rd"};
    for (int i = 0; i < 3; ++i)
        addLabel(this, ranks[i], 25, {0.0f, 0.5f}, {200, kScoreRowTop - kScoreRowGap * i});

    rankUpdate();
    const char* keys[] = {keys::kScore1, keys::kScore2, keys::kScore3};
    for (int i = 0; i < 3; ++i)
        addLabel(
            this,
            CommonItem::formatNumber(director().settings().getInt(keys[i], 0)) + ci->m_scoreUnit,
            25, {1.0f, 0.5f}, {435, kScoreRowTop - kScoreRowGap * i});

    zabolin::startResultMusic();
    firstFrameFlg = reviewFlg = tapLock = false;
    return true;
}

void ResultScene::rankUpdate() {
    newRecordFlg = zabolin::rankUpdate(director().settings(), common()->m_lastScore).newBest;
}

void ResultScene::onEnter() {
    zb::Layer::onEnter();
    play();
}

void ResultScene::play() {
    scheduleUpdate();
}

void ResultScene::update(float) {
    if (newRecordFlg) scheduleNewRecordSound(*this);
    if (firstFrameFlg) return;
    firstFrameFlg = true;
    newRecordFlg = false;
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

}  // namespace zabolin
