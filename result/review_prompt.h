// What the result screen shows once a game is over: the full-screen advertisement, or, on a
// Japanese device at every third new personal best, the window asking for a review in the store
// (until the player has followed it once). The result scene asks on its first frame.
#pragma once

#include <cstdint>

namespace zabolin {

enum class AfterGame {
    Interstitial,    // the host's own advertisement: devices in any other language
    FullScreenSpot,  // the after-game spot of the Japanese advertisements
    ReviewWindow,    // the review window instead of the advertisement
};

// Every this many new bests the review window comes back.
inline constexpr int32_t kReviewEvery = 3;

// `reviewCount` is "REVIEWCNT" with this result's new best already counted; `reviewNo` is
// "REVIEWNO" (1 once the player took the review button).
AfterGame afterGameChoice(bool japanese, bool newBest, int32_t reviewCount, int32_t reviewNo);

}  // namespace zabolin
