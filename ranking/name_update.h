// What the two ranking screens share: their font and pictures shown over the screen, and the
// change of the player's name on the score server, sent with the stored user id and answered
// with success or failure after a real id (1 to 2147483647) from the reply has been stored.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/types.h"

namespace zb {
class MenuItem;
class Node;
class Scene;
class Sprite;
}  // namespace zb

namespace zabolin {

inline constexpr const char* kRankingFont = "ranking/meiryob.ttc";
inline constexpr const char* kDonePicture = "ranking/Kanryou.png";
inline constexpr const char* kFailPicture = "ranking/Shippai.png";

// Told once whether the server took the name; the id it sent back is already stored then.
using NameUpdateDone = std::function<void(bool success)>;

// Sends the name for the player under the stored "RANK_UID". The reply is dropped unheard once
// `owner` has gone or is no longer the scene the player is in. A name the server would refuse
// (empty, too long, control characters, separators) is not sent: `done(false)` runs at once.
void sendNameUpdate(zb::Scene* owner, const std::string& name, NameUpdateDone done);

// A hidden picture at the centre of the screen, added to `parent` at `zOrder`.
zb::Sprite* addCentredPicture(zb::Node* parent, const std::string& picture, int zOrder);

// A button alone in its menu, named: the name is how the autoplay bot and the tests find it.
zb::MenuItem* addRankingButton(zb::Node* parent, const char* name, const std::string& normal,
                               const std::string& pressed, std::function<void(zb::Node*)> cb,
                               int zOrder);

}  // namespace zabolin
