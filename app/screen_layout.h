// What every screen shares about its layout: the screen classes by visible height, the display
// font and the warm brown of text on light panels.
#pragma once

#include "engine/types.h"

namespace zabolin {

inline constexpr float kShortScreenHeight = 640.0f;  // points; at or below: the smallest class
inline constexpr float kTallScreenMargin = 75.0f;    // points kept free at the bottom otherwise
inline constexpr const char* kDisplayFont = "Font/LithosPro-Bold.otf";
// Japanese words the game sets itself, as heavy as the display font beside them.
inline constexpr const char* kDisplayFontJa = "Font/Mplus2-Black.otf";
inline constexpr zb::Color3 kPanelTextColor{138, 100, 74};

inline bool isTallScreen(float visibleHeight) {
    return visibleHeight > kShortScreenHeight;
}
// The bottom margin a screen of this height lays itself out above: 0 or 75.
inline float bottomMarginFor(float visibleHeight) {
    return isTallScreen(visibleHeight) ? kTallScreenMargin : 0.0f;
}

}  // namespace zabolin
