// What the two ranking screens share: their font and pictures shown over the screen, and the
// change of the player's name on the score server, sent with the stored user id and answered
// with success or failure after a real id (1 to 2147483647) from the reply has been stored.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/types.h"

namespace zb {
class Label;
class MenuItem;
class Node;
class Scene;
class Sprite;
}  // namespace zb

namespace zabolin {

inline constexpr const char* kRankingFont = "ranking/meiryob.ttc";
// Pictures with words: + the language digit + ".png".
inline constexpr const char* kDonePicture = "ranking/Kanryou";
inline constexpr const char* kFailPicture = "ranking/Shippai";

// A text of the ranking screens in both languages.
struct Words {
    const char* ja;
    const char* en;
};
// Japanese on a Japanese device, English on any other.
const char* inPlayersLanguage(const Words& words);
// The language-dependent picture `base` + digit + ".png" (see CommonItem::localized).
std::string rankingPicture(const std::string& base);

// With no score server set nothing is asked for, and the screens say how to set one.
inline constexpr Words kOfflineMessage = {"スコアサーバーが設定されていません",
                                          "No score server is set."};
inline constexpr Words kOfflineHint = {
    "--server URL をつけて起動するか、\n環境変数 ZABOLIN_SERVER を設定してください。",
    "Start the game with --server URL,\nor set ZABOLIN_SERVER."};
inline constexpr Words kOfflineLine = {
    "スコアサーバーが設定されていません（--server URL か ZABOLIN_SERVER で設定）",
    "No score server is set (start with --server URL, or set ZABOLIN_SERVER)."};

// Why a name was not sent: the one line shown with the failure picture.
inline constexpr Words kNameHasSeparators = {"名前に , | # や制御文字は使えません",
                                             "Names cannot contain , | # or control characters."};
inline constexpr Words kNameNotAllowed = {"この名前は使えません", "This name cannot be used."};

// Told once whether the server took the name; the id it sent back is already stored then.
// `refusedBecause` is set when the name was never sent: the line that says why.
using NameUpdateDone = std::function<void(bool success, const Words* refusedBecause)>;

// Sends the name for the player under the stored "RANK_UID". The reply is dropped unheard once
// `owner` has gone or is no longer the scene the player is in. A name the server would refuse
// (empty, too long, control characters, separators) is not sent, nor is anything with no server
// set: `done(false, why)` runs at once.
void sendNameUpdate(zb::Scene* owner, const std::string& name, NameUpdateDone done);

// The line under the failure picture saying why the name was refused, on a dark band, shown
// and hidden with the picture; empty (and no band) until showRefusal gives it a reason.
zb::Label* addRefusalLine(zb::Sprite* failPicture);
// Puts `why` (null: nothing to say, a failed transfer or the server's refusal) under the
// failure picture.
void showRefusal(zb::Label* line, const Words* why);

// A hidden picture at the centre of the screen, added to `parent` at `zOrder`.
zb::Sprite* addCentredPicture(zb::Node* parent, const std::string& picture, int zOrder);

// A button alone in its menu, named: the name is how the autoplay bot and the tests find it.
zb::MenuItem* addRankingButton(zb::Node* parent, const char* name, const std::string& normal,
                               const std::string& pressed, std::function<void(zb::Node*)> cb,
                               int zOrder);

}  // namespace zabolin
