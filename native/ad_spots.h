// Where the game shows advertisements, in the order a player meets them: a full-screen spot as
// the logo moves on, the title's inline spot (tall screens) registered with the after-game spot
// once per run, and after a game either that spot or the host's interstitial. The advertising
// SDK's spots serve Japanese devices only; elsewhere the host's interstitial is used.
#pragma once

namespace zabolin {

// Japanese devices: registers and shows the logo's full-screen spot.
void showLogoAd();
// Japanese devices, once per run: the inline spot on a tall title (registered and shown at the
// bottom) and the after-game full-screen spot (registered).
void registerTitleAdSpots(bool tallScreen);
// The after-game advertisement: the after-game spot on Japanese devices, the host's interstitial
// elsewhere.
void showAfterGameAd();

// The inline spot's presentation, in the SDK's own values: a banner centred at the bottom.
inline constexpr int kInlineAdType = 1;
inline constexpr int kInlineHorizontalCentre = 1;
inline constexpr int kInlineVerticalBottom = 0;
inline constexpr bool kInlineAdjust = true;

}  // namespace zabolin
