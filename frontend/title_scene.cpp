#include "frontend/title_scene.h"

#include "app/common_item.h"
#include "app/popup_scrim.h"
#include "app/scene_factory.h"
#include "app/scene_flow.h"
#include "app/screen_layout.h"
#include "app/server_requests.h"
#include "app/sound.h"
#include "engine/action.h"
#include "engine/director.h"
#include "engine/menu.h"
#include "engine/sprite.h"
#include "native/ad_spots.h"
#include "native/native_launcher.h"
#include "native/share.h"
#include "ranking/protocol.h"

namespace zabolin {
namespace {
constexpr int kBackZ = 1;
constexpr int kLogoZ = 2;
constexpr int kButtonZ = 3;
constexpr int kQuitWindowZ = 21;
constexpr int kQuitButtonZ = 22;

CommonItem* common() {
    return CommonItem::sharedCommonItem();
}

// Each button sits alone in a menu of its own at the origin.
zb::MenuItem* addButton(zb::Node* layer, const char* name, const std::string& normal,
                        const std::string& pressed, zb::MenuItem::Callback cb,
                        int zOrder = kButtonZ) {
    zb::MenuItem* item = zb::addMenuButton(layer, normal, pressed, std::move(cb), zOrder);
    item->setName(name);  // the autoplay bot and the tests find buttons by name
    return item;
}

// Places `node` to the left of `right`, `kTitleButtonGap` apart, on the same height.
void placeLeftOf(zb::Node* node, const zb::Node* right) {
    const float x = right->position().x - right->contentSize().width / 2 - kTitleButtonGap -
                    node->contentSize().width / 2;
    node->setPosition(x, right->position().y);
}
}  // namespace

// In its scene before it is built, so the banner's replies know which scene asked.
zb::ScenePtr TitleScene::createScene() {
    return zb::createSceneAround<TitleScene>();
}

TitleScene::TitleScene() : BannerLayer(kSceneTitle) {}
TitleScene::~TitleScene() = default;

bool TitleScene::init() {
    visibleSize = zb::Director::get()->visibleSize();
    const float H = visibleSize.height;
    tallScreen = isTallScreen(H);
    bannerEnabled = H > kTitleBannerHeight;
    bottomMargin = bottomMarginFor(H);
    topMargin = bannerEnabled ? kTitleTopMargin : 0.0f;

    zb::TouchHandlers h;
    h.ended = [this](const std::vector<zb::Touch>& t) { onTouchesEnded(t); };
    zb::Director::get()->events().addTouchListener(this, h);
    layOut();

    startTitleMusic();
    tapLock = false;
    registerTitleAdSpots(tallScreen);
    execGetHttpRequestGetTweetURL();
    if (bannerEnabled) execGetHttpRequestGetBannerURL();
    return true;
}

void TitleScene::layOut() {
    const float W = visibleSize.width, H = visibleSize.height;
    auto back = zb::Sprite::create("back/tback.png");
    back->setAnchor({0.5f, 0.0f});
    back->setPosition(W / 2, bottomMargin);
    back->setTag(kTitleBackgroundTag);
    addChild(back, kBackZ);
    if (tallScreen) {
        auto strip = zb::Sprite::create("back/back2.png");
        strip->setAnchor({0.5f, 0.0f});
        strip->setPosition(W / 2, 0);
        addChild(strip, kBackZ);
    }

    zb::MenuItem* start = addButton(this, "start", "button/Start.png", "button/Start_Push.png",
                                    [this](zb::Node* s) { tapStart(s); });
    start->setPosition(W / 2, bottomMargin + kStartAboveMargin);
    start->runAction(zb::repeatForever(zb::sequence(zb::scaleTo(kStartPulseSec, kStartPulseScale),
                                                    zb::scaleTo(kStartPulseSec, 1.0f))));

    zb::MenuItem* apps = addButton(this, "osusume", "button/Game.png", "button/Game_Push.png",
                                   [this](zb::Node* s) { tapOsusume(s); });
    const zb::Size as = apps->contentSize();
    apps->setPosition(W - kTitleButtonGap - as.width / 2,
                      H - topMargin - kTitleButtonGap - as.height / 2);
    zb::MenuItem* ranking =
        addButton(this, "ranking", "button/Ranking.png", "button/Ranking_push.png",
                  [this](zb::Node* s) { tapRanking(s); });
    placeLeftOf(ranking, apps);
    zb::MenuItem* share =
        addButton(this, "twitter", "button/Twitter.png", "button/Twitter_Push.png",
                  [this](zb::Node* s) { tapTwitter(s); });
    placeLeftOf(share, ranking);

    loadSoundSwitch();
    auto icon = zb::Sprite::create(soundButtonPicture());
    soundIcon = icon.get();
    icon->setTag(kSoundIconTag);
    icon->setName("sound");  // the M key and the keyboard's focus press it like a button
    placeLeftOf(soundIcon, share);
    addChild(icon, kButtonZ);

    // The logo hangs directly below the row of buttons.
    auto logo = zb::Sprite::create(common()->localized("back/Tname"));
    logo->setPosition(W / 2, apps->position().y - as.height / 2 - logo->contentSize().height / 2);
    addChild(logo, kLogoZ);
}

void TitleScene::onTouchesEnded(const std::vector<zb::Touch>& touches) {
    if (quitAsked) return;  // only the window's buttons answer
    for (const zb::Touch& t : touches) {
        if (touchBanner(t.location)) return;  // the rest of this event's touches are ignored
        zb::Node* icon = getChildByTag(kSoundIconTag);
        if (icon && icon->boundingBox().contains(t.location)) switchSound();
    }
}

// Works even while the cover fades in: the switch is not a button and keeps no lock.
void TitleScene::switchSound() {
    toggleSound();
    soundIcon->setTexture(soundButtonPicture());
}

void TitleScene::tapStart(zb::Node*) {
    if (tapLock) return;
    tapLock = true;  // for good: the scene is on its way out
    goToScene(this, FlowEvent::TitleStart);
}

void TitleScene::tapRanking(zb::Node*) {
    // In a build without the ranking screens the button stays quiet.
    if (tapLock || !SceneFactory::has(SceneId::Ranking)) return;
    tapLock = true;
    goToScene(this, FlowEvent::TitleRanking);
}

void TitleScene::tapOsusume(zb::Node*) {
    if (tapLock) return;
    tapLock = true;
    soundPlay(kButtonSound);
    NativeLauncher::openURL(common()->m_developerUrl);
    tapLock = false;
}

// The stock picture is written first; the dialog follows a second later with the links known by
// then. A picture that cannot be written frees the button at once.
void TitleScene::tapTwitter(zb::Node*) {
    if (tapLock) return;
    tapLock = true;
    const std::string target = shareFilePath(kTitleShareFile);
    soundPlay(kButtonSound);
    if (!saveTitleSharePicture(common()->localized(kTitleSharePicture), target)) {
        tapLock = false;
        return;
    }
    runAction(zb::sequence(zb::delay(kTitleShareDelay), zb::call([this, target] {
                               const CommonItem* ci = common();
                               openShareDialog(titleShareText(ci->m_notJapanese, ci->m_shareLink),
                                               target);
                               tapLock = false;
                           })));
}

bool TitleScene::backPressed() {
    if (tapLock || quitAsked) return false;
    openQuitWindow();
    return true;
}

// Over a dimmed, paused title; the keys move between its two buttons only.
void TitleScene::openQuitWindow() {
    quitAsked = true;
    tapLock = true;
    soundPlay(kButtonSound);
    for (const auto& child : children()) child->pause();
    const float W = visibleSize.width, H = visibleSize.height;
    quitScrim = addPopupScrim(this, kQuitWindowZ);
    auto window = zb::Sprite::create(common()->localized("button/QuitWindow"));
    window->setPosition(W / 2, H / 2);
    quitWindow = window.get();
    addChild(window, kQuitWindowZ);
    const float y = H / 2 - kQuitButtonDrop;
    zb::MenuItem* cancel =
        addButton(this, "quitCancel", common()->localized("button/b_cancel"),
                  common()->localized("button/b_cancel_p"),
                  [this](zb::Node* s) { tapQuitCancel(s); }, kQuitButtonZ);
    cancel->setPosition(W / 2 - kQuitButtonGap / 2 - cancel->contentSize().width / 2, y);
    quitCancelMenu = cancel->parent();
    zb::MenuItem* quit = addButton(this, "quit", common()->localized("button/b_quit"),
                                   common()->localized("button/b_quit_p"),
                                   [this](zb::Node* s) { tapQuit(s); }, kQuitButtonZ);
    quit->setPosition(W / 2 + kQuitButtonGap / 2 + quit->contentSize().width / 2, y);
    quitMenu = quit->parent();
}

// The program ends as it does when the window is closed: everything is stored already.
void TitleScene::tapQuit(zb::Node*) {
    if (!quitAsked) return;
    zb::Director::get()->requestEnd();
}

void TitleScene::tapQuitCancel(zb::Node*) {
    if (!quitAsked) return;
    soundPlay(kButtonSound);
    closeQuitWindow();
}

void TitleScene::closeQuitWindow() {
    for (zb::Node** n : {&quitScrim, &quitWindow, &quitMenu, &quitCancelMenu}) {
        if (*n) (*n)->removeFromParent();
        *n = nullptr;
    }
    for (const auto& child : children()) child->resume();
    // The M key may have switched the sound while the switch was paused.
    soundIcon->setTexture(soundButtonPicture());
    quitAsked = false;
    tapLock = false;
}

// The links that follow every share text, asked afresh whenever the title is built: the text
// holds only the latest reply's links, or none when that reply fails.
void TitleScene::execGetHttpRequestGetTweetURL() {
    common()->m_shareLink.clear();
    ServerRequests::shared().sendDetached(protocol::shareLinksRequest(),
                                          &TitleScene::onHttpRequestCompletedGetTweetURL);
}

// Touches only the shared state, so it is handled whenever the reply comes.
bool TitleScene::onHttpRequestCompletedGetTweetURL(const zb::HttpReply& reply) {
    if (!reply.ok || reply.body.empty() || reply.body == protocol::kError) return false;
    CommonItem::sharedCommonItem()->m_shareLink +=
        protocol::shareLinkText(protocol::parseShareLinks(reply.body));
    return true;
}

void TitleScene::soundPlay(const std::string& path) {
    zabolin::soundPlay(path);
}

}  // namespace zabolin
