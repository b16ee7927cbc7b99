// Folding a finished game's score into the three best scores.
#include "result/best_scores.h"

#include <gtest/gtest.h>

#include "app/settings_keys.h"
#include "support/test_director.h"

namespace {
using zabolin::foldScore;
using Table = std::array<int32_t, 3>;

TEST(BestScores, InsertionTable) {
    const struct {
        const char* what;
        Table stored;
        int32_t score;
        Table expected;
        bool newBest, changed;
    } cases[] = {
        {"empty store", {0, 0, 0}, 500, {500, 0, 0}, true, true},
        {"new best", {300, 200, 100}, 400, {400, 300, 200}, true, true},
        {"second", {300, 200, 100}, 250, {300, 250, 200}, false, true},
        {"third", {300, 200, 100}, 150, {300, 200, 150}, false, true},
        {"tie with the best stays below", {300, 200, 100}, 300, {300, 300, 200}, false, true},
        {"tie with the third places nowhere", {300, 200, 100}, 100, {300, 200, 100}, false, true},
        {"below all", {300, 200, 100}, 50, {300, 200, 100}, false, true},
        {"zero changes nothing", {300, 200, 100}, 0, {300, 200, 100}, false, false},
        {"out of order loses nothing", {100, 300, 200}, 150, {300, 200, 150}, false, true},
        {"negative stored values rank last", {-5, 200, 0}, 10, {200, 10, 0}, false, true},
    };
    for (const auto& c : cases) {
        const auto r = foldScore(c.stored, c.score);
        EXPECT_EQ(r.top, c.expected) << c.what;
        EXPECT_EQ(r.newBest, c.newBest) << c.what;
        EXPECT_EQ(r.changed, c.changed) << c.what;
    }
}

TEST(BestScores, StoredAndKeptAcrossAReopen) {
    zbtest::TestDirector t;
    zabolin::rankUpdate(t.settings, 1200);
    zabolin::rankUpdate(t.settings, 900);
    zb::SettingsStore again;
    ASSERT_TRUE(again.open(t.dir + "/settings.db"));
    EXPECT_EQ(again.getInt(zabolin::keys::kScore1), 1200);
    EXPECT_EQ(again.getInt(zabolin::keys::kScore2), 900);
    EXPECT_EQ(again.getInt(zabolin::keys::kScore3), 0);
    // A zero score writes nothing at all.
    zabolin::rankUpdate(t.settings, 0);
    EXPECT_FALSE(t.settings.has(zabolin::keys::kScore3) &&
                 t.settings.getInt(zabolin::keys::kScore3) != 0);
}

}  // namespace
