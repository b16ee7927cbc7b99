#include "frontend/title_scene.h"

#include <algorithm>
#include <utility>

#include "app/common_item.h"
#include "app/motion.h"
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
#include "protocol/protocol.h"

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

// Every word on the title is in the player's language.
std::string picture(const char* base) {
    return common()->localized(base);
}

// Each button sits alone in a menu of its own at the origin.
zb::MenuItem* addButton(zb::Node* layer, const char* name, const std::string& normal,
                        const std::string& pressed, zb::MenuItem::Callback cb,
                        int zOrder = kButtonZ) {
    zb::MenuItem* item = zb::addMenuButton(layer, normal, pressed, std::move(cb), zOrder);
    item->setName(name);  // the autoplay bot and the tests find buttons by name
    return item;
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
    topMargin = 0.0f;  // the banner takes its room when it comes, not before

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

    zb::MenuItem* start = addButton(this, "start", picture("button/Start"),
                                    picture("button/Start_Push"), [this](zb::Node* s) { tapStart(s); });
    startItem = start;
    if (!reducedMotion(zb::Director::get()->settings()))  // a still screen: it stands out itself
        start->runAction(zb::repeatForever(zb::sequence(
            zb::scaleTo(kStartPulseSec, kStartPulseScale), zb::scaleTo(kStartPulseSec, 1.0f))));

    zb::MenuItem* apps = addButton(this, "osusume", picture("button/Apps"),
                                   picture("button/Apps_Push"), [this](zb::Node* s) { tapOsusume(s); });
    appsItem = apps;
    rankingItem = addButton(this, "ranking", picture("button/Ranking"),
                            picture("button/Ranking_push"), [this](zb::Node* s) { tapRanking(s); });
    shareItem = addButton(this, "twitter", picture("button/Twitter"),
                          picture("button/Twitter_Push"), [this](zb::Node* s) { tapTwitter(s); });

    loadSoundSwitch();
    auto icon = zb::Sprite::create(soundButtonPicture());
    soundIcon = icon.get();
    icon->setTag(kSoundIconTag);
    icon->setName("sound");  // the M key and the keyboard's focus press it like a button
    addChild(icon, kButtonZ);

    auto name = zb::Sprite::create(picture("back/Tname"));
    logo = name.get();
    addChild(name, kLogoZ);
    placeBelowTop(H, 0);
}

// The row of buttons hangs from `top` at the right; the logo and the start button share the sky
// between the row and the cats of the background with equal gaps, so that no height of screen
// leaves one wide empty band. With `sec` above 0 everything moves there instead of jumping.
void TitleScene::placeBelowTop(float top, float sec) {
    const float W = visibleSize.width;
    const zb::Size as = appsItem->contentSize();
    std::vector<std::pair<zb::Node*, zb::Vec2>> at;
    const zb::Vec2 apps{W - kTitleButtonGap - as.width / 2, top - kTitleButtonGap - as.height / 2};
    at.emplace_back(appsItem, apps);
    zb::Vec2 right = apps;
    float rightWidth = as.width;
    for (zb::Node* n : {rankingItem, shareItem, static_cast<zb::Node*>(soundIcon)}) {
        right.x -= rightWidth / 2 + kTitleButtonGap + n->contentSize().width / 2;
        rightWidth = n->contentSize().width;
        at.emplace_back(n, right);
    }
    const float rowBottom = apps.y - as.height / 2;
    const float startH = startItem->contentSize().height;
    const float sky = rowBottom - (bottomMargin + kTitleHeapTop);
    // Where the sky is short (just above the smallest class) the logo gives way, not the gaps.
    const float logoRoom = sky - startH - 3 * kTitleMinGap;
    const float logoScale =
        std::clamp(logoRoom / logo->contentSize().height, kTitleMinLogoScale, 1.0f);
    const float logoH = logo->contentSize().height * logoScale;
    const float gap = std::max(0.0f, (sky - logoH - startH) / 3);
    at.emplace_back(logo, zb::Vec2{W / 2, rowBottom - gap - logoH / 2});
    at.emplace_back(startItem, zb::Vec2{W / 2, rowBottom - 2 * gap - logoH - startH / 2});
    for (auto& [node, to] : at) {
        if (sec > 0)
            node->runAction(zb::moveTo(sec, to));
        else
            node->setPosition(to.x, to.y);
    }
    if (sec > 0)
        logo->runAction(zb::scaleTo(sec, logoScale));
    else
        logo->setScale(logoScale);
}

// The banner comes on top of the screen: the menu moves down under it.
void TitleScene::bannerShown(const zb::Node& banner) {
    topMargin = std::min(banner.contentSize().height, kTitleTopMargin);
    placeBelowTop(visibleSize.height - topMargin, kBannerMoveSec);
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
