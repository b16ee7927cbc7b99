// The registration for the online ranking: the player types a name, ticks the box that accepts
// the privacy policy (a button opens it in the browser) and registers. A success stores the
// consent ("RANK_POLICY") with the user id the server sent, and the next touch opens the ranking
// list; the back button returns to the title. The ranking list sends the player here while the
// policy has not been accepted.
#pragma once

#include <string>
#include <vector>

#include "engine/event_dispatcher.h"
#include "engine/scene.h"
#include "ranking/name_update.h"

namespace zb {
class CheckBox;
class Label;
class MenuItem;
class Node;
class Sprite;
class TextBox;
}  // namespace zb

namespace zabolin {

class RankingChk : public zb::Layer {
  public:
    static zb::ScenePtr createScene();
    RankingChk();
    ~RankingChk() override;

    bool init();

    void tapAddName(zb::Node* sender);
    void tapPolicy(zb::Node* sender);
    void tapReturn(zb::Node* sender);
    void execGetHttpRequestUpdateName();
    // Hears whether the server took the name (the failure of the transfer included).
    void onHttpRequestCompletedUpdateName(bool success, const Words* refusedBecause = nullptr);
    void errorUpdateName();
    void onTouchesEnded(const std::vector<zb::Touch>& touches);
    void soundPlay(const std::string& path);

    zb::Size visibleSize;
    float m_topMargin = 0;
    zb::TextBox* m_nameBox = nullptr;
    zb::CheckBox* m_consentBox = nullptr;
    bool m_consent = false;
    std::string m_enteredName;
    zb::Sprite* m_mask = nullptr;  // dims the screen behind the done and failure pictures
    zb::Sprite* m_donePicture = nullptr;
    zb::Sprite* m_failPicture = nullptr;
    zb::Label* m_refusalLine = nullptr;  // under m_failPicture: why a name was not sent
    bool m_busy = false;
    bool m_inFlight = false;
    bool m_messageShown = false;
    bool m_registered = false;

  private:
    // Off while a picture waits for its touch, so that a touch on it never lands on a button.
    void setControlsEnabled(bool on);
    std::vector<zb::MenuItem*> buttons_;
};

}  // namespace zabolin
