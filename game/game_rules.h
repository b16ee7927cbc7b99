// The rules of play that do not need the pit: chain reach and moves, points and time credit per
// chain, the rolling score display and the clock's remaining fraction. Pure functions, so the
// game scene, the tutorial and the tests all use the same arithmetic.
#pragma once

#include <cstdint>
#include <vector>

namespace zabolin::rules {

inline constexpr int kSlotCount = 35;
inline constexpr int kCatTagBase = 1000;      // slot i's cat has tag 1000 + i
inline constexpr int kClearingTagBase = 800;  // a released cat's tag until it is removed
inline constexpr int kHeadMarkerTag = 900;
inline constexpr int kEmptyKind = 9;
inline constexpr float kChainReachSq = 9604.0f;  // points²: centres at most 98 apart
inline constexpr double kGameSeconds = 60.0;
inline constexpr double kFeverSeconds = 15.0;
inline constexpr double kFeverPipSeconds = 1.5;
inline constexpr int kFeverPips = 10;
inline constexpr int kBonusHitMinChain = 3;
inline constexpr int kTimeCreditMinChain = 7;

inline bool isCatTag(int tag) {
    return tag >= kCatTagBase && tag < kCatTagBase + kSlotCount;
}
inline int slotOf(int catTag) {
    return catTag - kCatTagBase;
}

// 150 × n² points: 150 for one cat, 600 for two, 15000 for ten.
int32_t chainPoints(int n);
// Whole seconds added to the limit: 7 or 8 cats give 1, 9 or 10 give 2, and so on.
int timeCredit(int n);

enum class Move { None, Add, BackUp };
// What moving the finger onto the cat `tag` does to the chain (same kind assumed checked by the
// caller through `sameKind`); `inReach` is whether its centre is within 98 of the head's.
Move decideMove(const std::vector<int>& chainTags, int headTag, int tag, bool sameKind,
                bool inReach);
inline bool withinReach(float dx, float dy) {
    return dx * dx + dy * dy <= kChainReachSq;
}

// The next number the rolling score label shows on its way from `shown` to `score`.
int32_t rollScore(int32_t shown, int32_t score);

// Fraction of the bar left: 1 - (elapsed - credit) / 60.
float remainingFraction(double elapsedSec, double bonusSec);

// The part of the screen a pop-up must stay in: inside the edges and under the meters.
struct Area {
    float left = 0, bottom = 0, right = 0, top = 0;
};
struct Spot {
    float x = 0, y = 0;
};
// Where a pop-up w × h meant to stand centred on (x, y) goes so that the whole of it, after it
// has risen by `rise`, is inside `area`: moved sideways and down as little as it must. One wider
// or taller than the area is centred in it that way.
Spot placePopup(Spot at, float w, float h, float rise, const Area& area);

}  // namespace zabolin::rules
