// The online ranking list: a loading animation until the score server answers, then the player's
// own name, rank and score with the number of ranked players in the header, and below it the
// scrollable list with medals for the top three rows and the player's own row marked and scrolled
// into view. When the server has nothing to show, a panel says so with a button that asks again.
// The name button opens a small window that sends a new name (or, before the player has agreed to
// the policy, leads to the registration screen); the close button goes back to the title.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/event_dispatcher.h"
#include "engine/scene.h"
#include "ranking/name_update.h"

namespace zb {
class Armature;
class Label;
class MenuItem;
class Node;
class ScrollView;
class Sprite;
class TextBox;
struct HttpReply;
}  // namespace zb

namespace zabolin {

namespace protocol {
struct RankingReply;
struct RankingRow;
}  // namespace protocol

class Ranking : public zb::Layer {
  public:
    static zb::ScenePtr createScene();
    Ranking();
    ~Ranking() override;

    bool init();

    void execGetHttpRequestGetList();
    bool onHttpRequestCompletedGetList(const zb::HttpReply& reply);
    void tapInputUserName(zb::Node* sender);
    void tapClose1(zb::Node* sender);
    void tapClose2(zb::Node* sender);
    // Asks for the list again after an empty or failed answer; never while a request is out.
    void tapRetry(zb::Node* sender);
    void tapAddName(zb::Node* sender);
    void execGetHttpRequestUpdateName();
    // Hears whether the server took the name (the failure of the transfer included).
    bool onHttpRequestCompletedUpdateName(bool success, const Words* refusedBecause = nullptr);
    void errorUpdateName();
    void onTouchesEnded(const std::vector<zb::Touch>& touches);
    void soundPlay(const std::string& path);

    zb::Size visibleSize;
    float m_bottomMargin = 75;
    float m_topMargin = 0;
    zb::Armature* m_loadingAnim = nullptr;
    zb::Sprite* m_header = nullptr;
    zb::MenuItem* m_nameButton = nullptr;
    zb::MenuItem* m_closeButton = nullptr;
    zb::MenuItem* m_windowCloseButton = nullptr;
    zb::Sprite* m_mask = nullptr;
    zb::Sprite* m_window = nullptr;
    zb::TextBox* m_nameBox = nullptr;
    zb::MenuItem* m_registerButton = nullptr;
    std::string m_enteredName;
    zb::Sprite* m_donePicture = nullptr;
    zb::Sprite* m_failPicture = nullptr;
    zb::Label* m_refusalLine = nullptr;  // under m_failPicture: why a name was not sent
    zb::Label* m_ownNameLabel = nullptr;
    // A dash in each of the header's fields (name, score, rank) while it has nothing to show.
    std::array<zb::Label*, 3> m_fieldDashes{};
    bool m_messageShown = false;
    zb::ScrollView* m_list = nullptr;       // the list, once a reply has drawn one
    zb::MenuItem* m_retryButton = nullptr;  // under an empty or failed answer's message
    bool m_listAsked = false;               // a list request is out
    bool m_leaving = false;  // the close or name button has started a change of screen

  private:
    struct ListRows;  // the list's rows: where each goes, the pooled nodes that show them
    struct RowNodes;  // the nodes of one row on the screen

    void showNameWindow(bool shown);
    void setBrowsing(bool on);
    // A panel below the header with a heading and, when given, a smaller line under it.
    // `picture` is the panel with its cat; `retry` adds the button that asks again.
    void showMessage(const char* picture, bool retry, const std::string& heading,
                     const std::string& detail = "");
    void showLoading();
    void clearReply();
    zb::Node* addReplyNode(zb::Node* n);
    void drawHeader(const protocol::RankingReply& reply);
    void drawList(std::vector<protocol::RankingRow> rows, std::optional<size_t> own);
    float openingOffset(float viewHeight) const;
    void showRowsNearView(float marginViews);
    void keepUpRows();
    RowNodes makeRowNodes();
    void bindRow(RowNodes& r, size_t k);
    void showRowNodes(RowNodes& r, bool shown);

    std::unique_ptr<ListRows> m_listRows;  // once a reply has drawn a list
    std::vector<zb::Node*> m_replyNodes;   // what the last answer drew; a retry clears it
};

// The screen's own texts, Japanese and English.
inline constexpr Words kNoDataMessage = {"データが取得できません", "Could not get the ranking."};
inline constexpr Words kEmptyRankingMessage = {"ランキングデータがありません",
                                               "No one is in the ranking yet."};
inline constexpr Words kUnregisteredName = {"未登録", "Not registered"};
// After the player's rank and after the number of ranked players in the header.
inline constexpr Words kRankWord = {"位", ""};
// After the number of ranked players in the header.
inline constexpr Words kPlayersWord = {"人中", "players"};
// What an English player sees for the unit "点" our server sends with every score.
inline constexpr const char* kScoreUnitEn = " pts";
inline constexpr const char* kNoName = "no name";
// A reply that lists more rows than this is drawn only this far: the server sends a hundred.
inline constexpr size_t kMaxListRows = 1000;

// A score field as every screen shows a score: digits grouped by threes ("191250" → "191,250");
// a field that is not a plain number in range is shown as it came.
std::string shownScore(const std::string& field);
// The row of the list that is the player's own: the first whose rank and score are the header's,
// and its name too when the player has one; none when the header gives no rank.
std::optional<size_t> ownRow(const protocol::RankingReply& reply);

}  // namespace zabolin
