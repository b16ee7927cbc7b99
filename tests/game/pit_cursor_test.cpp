// The pit cursor's choice of the next cat for an arrow, over a small fixed pile.
#include <gtest/gtest.h>

#include "game/pit_cursor.h"

namespace {
using zabolin::CatSpot;
using zabolin::nearestInDirection;

//            1004 (100,220)
//  1003 (20,150)   1000 (100,150)   1001 (168,150)   1005 (300,160)
//                  1002 (130,90)                      1006 (240,60)
const std::vector<CatSpot> kPile = {
    {1000, {100, 150}}, {1001, {168, 150}}, {1002, {130, 90}}, {1003, {20, 150}},
    {1004, {100, 220}}, {1005, {300, 160}}, {1006, {240, 60}},
};

TEST(PitCursor, AnArrowGoesToTheNearestCatThatWayWeightedByTheAngle) {
    struct Row {
        const char* what;
        int from;
        zb::Vec2 direction;
        int expected;
    };
    const Row rows[] = {
        {"right: the neighbour on the line", 1000, {1, 0}, 1001},
        {"left", 1000, {-1, 0}, 1003},
        {"up", 1000, {0, 1}, 1004},
        // 1002 is 67 away at 63 degrees off the line right, outside the cone; straight down it
        // is 27 degrees off and the only cat that way.
        {"down: off the line but within the cone", 1000, {0, -1}, 1002},
        // From 1001, right: 1005 is 132 away on the line (cost 132.3), 1006 is 115 away at 51
        // degrees, outside the cone.
        {"right, past a nearer cat outside the cone", 1001, {1, 0}, 1005},
        // From 1002, right: 1006 is 114 away 15 degrees off (cost 152), 1001 is 71 away 58
        // degrees off (outside); 1005 is 184 away 22 degrees off (cost 274).
        {"the angle weighs against a far cat", 1002, {1, 0}, 1006},
        // From 1002, up: 1000 (67 away, 27 degrees off, cost 107) beats 1004 (133 away, 13
        // degrees off, cost 171); 1001 is 58 degrees off, outside.
        {"up from below", 1002, {0, 1}, 1000},
        {"nothing further left", 1003, {-1, 0}, 0},
        {"nothing further up", 1004, {0, 1}, 0},
    };
    for (const Row& r : rows) {
        const zb::Vec2 from = [&] {
            for (const CatSpot& s : kPile)
                if (s.tag == r.from) return s.at;
            return zb::Vec2{};
        }();
        EXPECT_EQ(nearestInDirection(kPile, r.from, from, r.direction), r.expected) << r.what;
    }
}

TEST(PitCursor, ACatExactlyAtTheConesEdgeCountsAndOneJustOutsideDoesNot) {
    const std::vector<CatSpot> edge = {{1001, {50, 50}}, {1002, {50, -50.5f}}};
    EXPECT_EQ(nearestInDirection(edge, 1000, {0, 0}, {1, 0}), 1001);
    EXPECT_EQ(nearestInDirection({edge[1]}, 1000, {0, 0}, {1, 0}), 0);
}

TEST(PitCursor, ANearerCatFarOffTheLineLosesToOneOnIt) {
    // 78 away at 40 degrees (cost 148) against 100 away on the line (cost 100).
    const std::vector<CatSpot> two = {{1001, {60, 50}}, {1002, {100, 0}}};
    EXPECT_EQ(nearestInDirection(two, 1000, {0, 0}, {1, 0}), 1002);
}

TEST(PitCursor, ACursorWithoutACatTakesTheNearestOne) {
    EXPECT_EQ(zabolin::nearestTo(kPile, {235, 70}), 1006);
    EXPECT_EQ(zabolin::nearestTo({}, {0, 0}), 0);
}

}  // namespace
