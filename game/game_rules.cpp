#include "game/game_rules.h"

#include <algorithm>

namespace zabolin::rules {

int32_t chainPoints(int n) {
    return static_cast<int32_t>(n * 100.0 * n * 1.5);
}

int timeCredit(int n) {
    return n >= kTimeCreditMinChain ? (n - 5) / 2 : 0;
}

Move decideMove(const std::vector<int>& chainTags, int headTag, int tag, bool sameKind,
                bool inReach) {
    if (tag == headTag || !sameKind) return Move::None;
    // Must precede the search below, which would find this tag too and answer None.
    if (chainTags.size() >= 2 && chainTags[chainTags.size() - 2] == tag) return Move::BackUp;
    if (std::find(chainTags.begin(), chainTags.end(), tag) != chainTags.end()) return Move::None;
    return inReach ? Move::Add : Move::None;
}

int32_t rollScore(int32_t shown, int32_t score) {
    // The step shrinks with the gap: 0 rolls towards 1350 as 1000, 1100, 1200, 1300, 1350.
    const int32_t step = score < shown + 1000 ? 100 : score < shown + 10000 ? 1000 : 10000;
    return shown + step < score ? shown + step : score;
}

float remainingFraction(double elapsedSec, double bonusSec) {
    return static_cast<float>(1.0 - (elapsedSec - bonusSec) / kGameSeconds);
}

namespace {
// The centre of a span of length `len` placed on `at`, moved to lie within [lo, hi].
float clampSpan(float at, float len, float lo, float hi) {
    if (len >= hi - lo) return (lo + hi) / 2;
    return std::clamp(at, lo + len / 2, hi - len / 2);
}
}  // namespace

Spot placePopup(Spot at, float w, float h, float rise, const Area& area) {
    // Vertically the span runs from the pop-up's start to its top once it has risen.
    const float yMid = clampSpan(at.y + rise / 2, h + rise, area.bottom, area.top);
    return {clampSpan(at.x, w, area.left, area.right), yMid - rise / 2};
}

}  // namespace zabolin::rules
