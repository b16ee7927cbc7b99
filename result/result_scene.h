// The screen after every game: the score, the three best scores kept on the device (a new best
// is folded in as the screen is built), the result music and the new-record jingle, and the
// buttons back to the title, retry and recommended apps.
#pragma once

#include <string>

#include "engine/scene.h"

namespace zb {
class Node;
struct HttpReply;
}  // namespace zb

namespace zabolin {

class ResultScene : public zb::Layer {
  public:
    static zb::ScenePtr createScene();
    ResultScene();
    ~ResultScene() override;

    bool init();
    void onEnter() override;
    void update(float dt) override;

    void rankUpdate();
    void execGetHttpRequestUpdScore(const std::string& score);
    static bool onHttpRequestCompletedUpdScore(const zb::HttpReply& reply);
    void play();
    void tapTitle(zb::Node* sender);
    void tapRetry(zb::Node* sender);
    void tapOsusume(zb::Node* sender);
    void tapReviewAfter(zb::Node* sender);
    void tapReviewOK(zb::Node* sender);
    void delReviewWin();
    void soundPlay(const std::string& path);

    bool newRecordFlg = false;
    bool firstFrameFlg = false;
    std::string bannerImageUrl;
    std::string bannerLinkUrl;
    bool reviewFlg = false;
    float bottomMargin = 0;
    zb::Size visibleSize;
    zb::Node* reviewWindow = nullptr;
    zb::Node* reviewLaterMenu = nullptr;
    zb::Node* reviewOkMenu = nullptr;
    bool tapLock = false;

  private:
    void leave(bool retry);
    void afterGamePrompt();
    void openReviewWindow();
};

}  // namespace zabolin
