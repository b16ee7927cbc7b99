// The dimming behind every pop-up window (pause, quit, the ranking's name window and its answers,
// the registration's answers, the review window): one picture at one darkness, just under the
// window, so that the dead screen behind each reads the same.
#pragma once

#include <cstdint>

namespace zb {
class Node;
class Sprite;
}  // namespace zb

namespace zabolin {

inline constexpr const char* kPopupScrimPicture = "back/Mask2.png";
inline constexpr uint8_t kPopupScrimOpacity = 210;

// Centred on the visible area, shown, one z-order under `windowZ`, the window's own.
zb::Sprite* addPopupScrim(zb::Node* parent, int windowZ);

}  // namespace zabolin
