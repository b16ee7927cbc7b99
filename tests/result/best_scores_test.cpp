// Folding a finished game's score into the three best scores.
#include "result/best_scores.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/settings_keys.h"
#include "support/child_process.h"
#include "support/faulty_vfs.h"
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

Table storedTable(const std::string& db) {
    zb::SettingsStore s;
    EXPECT_TRUE(s.open(db));
    return {s.getInt(zabolin::keys::kScore1), s.getInt(zabolin::keys::kScore2),
            s.getInt(zabolin::keys::kScore3)};
}

void writeTable(const std::string& db, Table t) {
    std::remove(db.c_str());
    zb::SettingsStore s;
    ASSERT_TRUE(s.open(db));
    s.setInt(zabolin::keys::kScore1, t[0]);
    s.setInt(zabolin::keys::kScore2, t[1]);
    s.setInt(zabolin::keys::kScore3, t[2]);
}

// The game is killed right after the N-th disk sync of the update, for every N the update has:
// each time the store holds the old three or the new three, never a mix.
TEST(BestScores, KillAtAnySyncOfTheUpdateLeavesOldOrNewThree) {
    zbtest::TestDirector t;
    const std::string db = t.dir + "/scores.db";
    const Table before{100, 50, 20}, after{159150, 100, 50};
    int kills = 0;
    for (int n = 1; n < 50; ++n) {
        writeTable(db, before);
        const auto r = zbtest::inChild([&](FILE*) {
            zbtest::faulty_vfs::install();
            zb::SettingsStore s;
            if (!s.open(db)) return 1;
            zbtest::faulty_vfs::killAfterSync(n);
            zabolin::rankUpdate(s, 159150);
            return 0;
        });
        const Table now = storedTable(db);
        EXPECT_TRUE(now == before || now == after)
            << "killed after sync " << n << ": " << now[0] << "/" << now[1] << "/" << now[2];
        if (r.status == 0) {
            EXPECT_EQ(now, after) << "the update ran to its end";
            break;
        }
        ASSERT_EQ(r.status, zbtest::faulty_vfs::kKilledStatus);
        ++kills;
    }
    EXPECT_GE(kills, 1) << "the update never synced: nothing was tested";
}

// Two copies of the game on one data directory, both started while the table was 777/555/333:
// each folds its score into what is stored when it writes, so neither best is lost.
TEST(BestScores, TwoCopiesOnOneDirectoryKeepBothScores) {
    zbtest::TestDirector t;
    const std::string db = t.dir + "/shared.db";
    writeTable(db, {777, 555, 333});
    zb::SettingsStore first, second;
    ASSERT_TRUE(first.open(db));
    ASSERT_TRUE(second.open(db));
    EXPECT_TRUE(zabolin::rankUpdate(first, 159150).newBest);
    const auto r = zabolin::rankUpdate(second, 139500);
    EXPECT_FALSE(r.newBest);
    EXPECT_EQ(r.top, (Table{159150, 139500, 777}));
    EXPECT_EQ(storedTable(db), (Table{159150, 139500, 777}));
}

}  // namespace
