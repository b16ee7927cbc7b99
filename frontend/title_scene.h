// The title menu: background and title logo, the pulsing start button, the row of ranking,
// recommended-apps and share buttons with the sound switch at the top right, and on taller
// screens a strip at the bottom for the inline advertisement and room at the top for the
// promotional banner. Start leads to the tutorial the first time, to a game afterwards.
#pragma once

#include <string>
#include <vector>

#include "engine/event_dispatcher.h"
#include "engine/scene.h"
#include "native/banner.h"

namespace zb {
class Node;
class Sprite;
struct HttpReply;
}  // namespace zb

namespace zabolin {

// The banner's addresses and requests come from BannerLayer.
class TitleScene : public BannerLayer {
  public:
    static zb::ScenePtr createScene();
    TitleScene();
    ~TitleScene() override;

    bool init();
    void onTouchesEnded(const std::vector<zb::Touch>& touches);

    void tapStart(zb::Node* sender);
    void tapRanking(zb::Node* sender);
    void tapOsusume(zb::Node* sender);
    void tapTwitter(zb::Node* sender);
    // Escape: the window asking whether to quit, unless a button's action is under way.
    bool backPressed() override;
    void openQuitWindow();
    void tapQuit(zb::Node* sender);
    void tapQuitCancel(zb::Node* sender);
    void soundPlay(const std::string& path);
    void execGetHttpRequestGetTweetURL();
    static bool onHttpRequestCompletedGetTweetURL(const zb::HttpReply& reply);

    zb::Size visibleSize;
    bool tapLock = false;
    float bottomMargin = 0;
    float topMargin = 0;
    bool bannerEnabled = false;
    bool tallScreen = false;
    zb::Sprite* soundIcon = nullptr;
    // What moves down when the banner arrives.
    zb::Node* logo = nullptr;
    zb::Node* startItem = nullptr;
    zb::Node* appsItem = nullptr;
    zb::Node* rankingItem = nullptr;
    zb::Node* shareItem = nullptr;
    // The quit window and what it holds; the rest of the screen is paused behind it.
    bool quitAsked = false;
    zb::Node* quitScrim = nullptr;
    zb::Node* quitWindow = nullptr;
    zb::Node* quitMenu = nullptr;
    zb::Node* quitCancelMenu = nullptr;

  protected:
    void bannerShown(const zb::Node& banner) override;

  private:
    void layOut();
    void placeBelowTop(float top, float sec);
    void switchSound();
    void closeQuitWindow();
};

// Screen classes of the title by visible height (points).
inline constexpr float kTitleBannerHeight = 730.0f;  // above it: room for the banner at the top
inline constexpr float kTitleTopMargin = 110.0f;     // points the banner may take at most
inline constexpr float kTitleButtonGap = 15.0f;      // between buttons and from the edges
// The cats of the background reach this high above the bottom margin; the logo and the start
// button share the sky between them and the row of buttons.
inline constexpr float kTitleHeapTop = 155.0f;  // points
inline constexpr float kTitleMinGap = 14.0f;    // points between them at the least
inline constexpr float kTitleMinLogoScale = 0.6f;
inline constexpr float kBannerMoveSec = 0.3f;   // the menu makes room for the banner
inline constexpr float kStartPulseScale = 1.1f;
inline constexpr float kStartPulseSec = 0.6f;  // each way
inline constexpr int kTitleBackgroundTag = 1;
inline constexpr int kSoundIconTag = 6;
// The quit window: its buttons side by side below the window's centre.
inline constexpr float kQuitButtonDrop = 70.0f;  // points below the centre
inline constexpr float kQuitButtonGap = 20.0f;   // points between the two

}  // namespace zabolin
