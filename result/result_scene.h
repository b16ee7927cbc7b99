// The screen after every game: the score, counted up as the screen opens, the three best scores
// kept on the device (folded in as the screen is built and shown as they were until the count
// ends, when a score that made the table moves into its row; a new best is celebrated with a
// sticker and sparkles in time with the new-record jingle), the result music, and the buttons
// back to the title, retry, recommended apps and share; on tall screens the promotional banner
// at the top.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/event_dispatcher.h"
#include "engine/scene.h"
#include "native/banner.h"

namespace zb {
class Label;
class MenuItem;
class Node;
class Sprite;
struct HttpReply;
}  // namespace zb

namespace zabolin {

// The banner's addresses and requests come from BannerLayer.
class ResultScene : public BannerLayer {
  public:
    static zb::ScenePtr createScene();
    // Decodes the screen's pictures on a worker ahead of it (from the game's time-up), so that
    // building the screen decodes none on the frame thread.
    static void prepare();
    ResultScene();
    ~ResultScene() override;

    bool init();
    void onEnter() override;
    void update(float dt) override;

    void rankUpdate();
    void execGetHttpRequestUpdScore(const std::string& score);
    static bool onHttpRequestCompletedUpdScore(const zb::HttpReply& reply);
    static void execPostHttpRequestReplay(int32_t uid);
    static bool onHttpRequestCompletedReplay(const zb::HttpReply& reply);
    void play();
    void tapTitle(zb::Node* sender);
    void tapRetry(zb::Node* sender);
    void tapOsusume(zb::Node* sender);
    void tapTwitter(zb::Node* sender);
    void afterCaptured(bool succeeded, const std::string& file);
    void onTouchesEnded(const std::vector<zb::Touch>& touches);
    void tapReviewAfter(zb::Node* sender);
    void tapReviewOK(zb::Node* sender);
    void delReviewWin();
    void soundPlay(const std::string& path);

    bool newRecordFlg = false;
    bool firstFrameFlg = false;
    bool reviewFlg = false;
    float bottomMargin = 0;
    zb::Size visibleSize;
    zb::Node* reviewWindow = nullptr;
    zb::Node* reviewLaterMenu = nullptr;
    zb::Node* reviewOkMenu = nullptr;
    zb::Node* reviewScrim = nullptr;  // dims the result's dead buttons behind the window
    bool tapLock = false;

  private:
    zb::Label* scoreLabel = nullptr;         // owned by the scene graph, as are the rows
    std::array<zb::Label*, 3> bestLabels{};  // best first
    std::array<int32_t, 3> shownBests{};     // what the rows show
    std::array<int32_t, 3> newBests{};       // the table with this game's score folded in
    float countElapsed = 0;                  // seconds of the score's count-up so far
    float rowTop = 0;                        // points: the best row's centre
    float rowGap = 0;                        // points between the rows' centres
    float shareBottom = 0;                   // points

    float addHeading();
    float addScore(float ribbonBottom, zb::MenuItem* share);
    float rowY(int row) const;
    void moveNewBestIn();
    float placeSticker(zb::Sprite& sticker) const;
    void addCupShine();
    void startScoreCount();
    void celebrateNewBest();
    void leave(bool retry);
    void afterGamePrompt();
    void openReviewWindow();
};

}  // namespace zabolin
