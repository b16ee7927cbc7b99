/*
 * Picks what follows a finished game from the device language, the new-best flag and two stored
 * counters.
 */
#include "result/review_prompt.h"

namespace zabolin {

AfterGame afterGameChoice(bool japanese, bool newBest, int32_t reviewCount, int32_t reviewNo) {
    if (!japanese) return AfterGame::Interstitial;
    if (reviewNo != 1 && newBest && reviewCount % kReviewEvery == 0) return AfterGame::ReviewWindow;
    return AfterGame::FullScreenSpot;
}

}  // namespace zabolin
