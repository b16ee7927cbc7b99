// The rules of a chain: moves, points and time, the rolling score and the bar.
#include "game/game_rules.h"

#include <gtest/gtest.h>

namespace {
using namespace zabolin::rules;

// Each row gives decideMove one situation. A tag already in the chain is never added again: with
// 1000, 1004, 1009, touching 1004 backs up, while touching 1000, two places behind the head, does
// nothing.
TEST(ChainMoves, Table) {
    const std::vector<int> one{1000}, three{1000, 1004, 1009};
    struct Case {
        const char* what;
        // A reference, so the vectors it names must be declared before the table and outlive it.
        const std::vector<int>& chain;
        int head, tag;
        // Reach matters for adding but not for backing up: the BackUp row passes inReach false and
        // still expects the move.
        bool sameKind, inReach;
        Move expected;
    } cases[] = {
        {"onto the head", three, 1009, 1009, true, true, Move::None},
        {"other kind", three, 1009, 1012, false, true, Move::None},
        {"same kind in reach", three, 1009, 1012, true, true, Move::Add},
        {"same kind out of reach", three, 1009, 1012, true, false, Move::None},
        {"back onto the one before", three, 1009, 1004, true, false, Move::BackUp},
        {"re-entering an older cat", three, 1009, 1000, true, true, Move::None},
        {"chain of one adds", one, 1000, 1003, true, true, Move::Add},
        {"chain of one has nothing to back up to", one, 1000, 1000, true, true, Move::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decideMove(c.chain, c.head, c.tag, c.sameKind, c.inReach), c.expected) << c.what;
}

TEST(ChainMoves, ReachIsNinetyEightInclusive) {
    EXPECT_TRUE(withinReach(98.0f, 0.0f));
    EXPECT_FALSE(withinReach(98.01f, 0.0f));
    // Reach is the straight-line distance, not a limit per axis: 69.29 both ways is about 97.99,
    // just inside 98.
    EXPECT_TRUE(withinReach(69.29f, 69.29f));
}

// Points are 150 × n²: 7 cats give 150 × 49 = 7350. Time starts at 7 cats and follows (n − 5) / 2
// rounded down, so 8 gives 1 second and 9 gives 2.
TEST(Scoring, PointsAndTimeByChainLength) {
    const struct {
        int n;
        int32_t points;
        int seconds;
    } cases[] = {{1, 150, 0},  {2, 600, 0},   {3, 1350, 0},   {6, 5400, 0},   {7, 7350, 1},
                 {8, 9600, 1}, {9, 12150, 2}, {10, 15000, 2}, {11, 18150, 3}, {35, 183750, 15}};
    for (auto c : cases) {
        EXPECT_EQ(chainPoints(c.n), c.points) << c.n;
        EXPECT_EQ(timeCredit(c.n), c.seconds) << c.n;
    }
}

// The step depends on the gap left: 100 for 150, 1000 for 5000 or 9999, 10000 from 10000 up. A gap
// of 50 is closed in one step, landing exactly on the score.
TEST(Scoring, RollingLabelNeverPassesTheScore) {
    EXPECT_EQ(rollScore(0, 150), 100);
    EXPECT_EQ(rollScore(100, 150), 150);
    EXPECT_EQ(rollScore(0, 5000), 1000);
    EXPECT_EQ(rollScore(0, 10000), 10000);
    EXPECT_EQ(rollScore(0, 9999), 1000);
    EXPECT_EQ(rollScore(0, 50000), 10000);
    EXPECT_EQ(rollScore(700, 700), 700);
    // The frame cap makes a roll that stalls or overshoots fail the check below instead of looping
    // forever.
    int32_t shown = 0, frames = 0;
    while (shown != 123456 && frames < 1000) shown = rollScore(shown, 123456), ++frames;
    EXPECT_EQ(shown, 123456);
}

TEST(Clock, RemainingFraction) {
    EXPECT_FLOAT_EQ(remainingFraction(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(remainingFraction(30, 0), 0.5f);
    // Credited seconds extend the 60: (60 + 2 − 61) / 60 leaves 1/60.
    EXPECT_FLOAT_EQ(remainingFraction(61, 2), 1.0f / 60.0f);
    // Past the end the fraction goes negative; it is not clamped at zero.
    EXPECT_LT(remainingFraction(60.01, 0), 0.0f);
}

// A pop-up 60 × 20 that rises 35, kept inside x 6..474 and y 6..780.
TEST(Rules, PopUpsStayWholeInTheirAreaAllTheWayUp) {
    const Area area{6, 6, 474, 780};
    struct Case {
        // Spots are the pop-up's centre before it rises. Half its width is 30, so the left limit
        // is 6 + 30 = 36; the top limit is 780 − 35 − 10 = 735.
        Spot at, want;
        const char* why;
    } cases[] = {
        {{240, 300}, {240, 300}, "room all round: where it was meant"},
        {{10, 300}, {36, 300}, "its left edge lands on the margin"},
        {{470, 300}, {444, 300}, "its right edge lands on the margin"},
        {{240, 770}, {240, 735}, "its top, risen, stays under the meters"},
        {{10, 2000}, {36, 735}, "a cat up in the sky: the corner it can have"},
        {{240, 0}, {240, 16}, "its foot stays above the bottom margin"},
    };
    for (const Case& c : cases) {
        const Spot got = placePopup(c.at, 60, 20, 35, area);
        EXPECT_FLOAT_EQ(got.x, c.want.x) << c.why;
        EXPECT_FLOAT_EQ(got.y, c.want.y) << c.why;
    }
    // Wider than the area: centred in it.
    EXPECT_FLOAT_EQ(placePopup({30, 300}, 600, 20, 35, area).x, 240);
}

}  // namespace
