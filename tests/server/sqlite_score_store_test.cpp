// The SQLite back end: what it keeps across a restart, how it draws ids, and the files it will
// not take over.
#include "server/sqlite_score_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "server_fakes.h"

namespace {
using namespace zabolin::server;
using zbservertest::ScriptedIds;
using zbservertest::TempDir;

std::string queryText(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

TEST(SqliteScoreStore, KeepsEverythingAcrossARestartInWalMode) {
    TempDir dir;
    const std::string path = dir.file("ranking.db");
    ScriptedIds ids({77, 88});
    std::string why;
    {
        auto store = SqliteScoreStore::open(path, ids, why);
        ASSERT_TRUE(store) << why;
        EXPECT_EQ(store->submitScore(kNoPlayer, 120), 77);
        EXPECT_EQ(store->rename(77, "Tama"), 77);
        EXPECT_EQ(store->submitScore(kNoPlayer, 450), 88);
    }
    EXPECT_EQ(queryText(path, "PRAGMA journal_mode"), "wal");
    auto store = SqliteScoreStore::open(path, ids, why);
    ASSERT_TRUE(store) << why;
    const auto page = store->rankingFor(77, 10);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->rankedPlayers, 2);
    ASSERT_TRUE(page->own);
    EXPECT_EQ(page->own->name, "Tama");
    EXPECT_EQ(page->own->rank, 2);
    EXPECT_EQ(page->own->score, 120);
    ASSERT_EQ(page->top.size(), 2u);
    EXPECT_EQ(page->top[0].score, 450);
    EXPECT_EQ(store->submitScore(kNoPlayer, 1), 1000003) << "a clash-free draw after the script";
}

TEST(SqliteScoreStore, AnIdAlreadyTakenIsDrawnAgain) {
    ScriptedIds ids({5, 5, 0x80000005u, 6});
    std::string why;
    auto store = SqliteScoreStore::open(":memory:", ids, why);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->submitScore(kNoPlayer, 10), 5);
    EXPECT_EQ(store->rename(kNoPlayer, "Mike"), 6);
    EXPECT_EQ(ids.draws(), 4u);
    EXPECT_EQ(store->playerCount(), 1) << "a player with only a name is not ranked";
}

TEST(SqliteScoreStore, RefusesFilesThatAreNotItsOwn) {
    TempDir dir;
    const std::string garbage = dir.file("garbage.db");
    std::ofstream(garbage) << std::string(4096, 'z');
    const std::string foreign = dir.file("foreign.db");
    const std::string newer = dir.file("newer.db");
    for (const auto& [path, sql] : {std::pair{foreign, "CREATE TABLE settings(k, v)"},
                                    std::pair{newer, "PRAGMA user_version = 9"}}) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    for (const std::string& path : {garbage, foreign, newer, dir.file("no/such/dir/x.db")}) {
        ScriptedIds ids;
        std::string why;
        EXPECT_FALSE(SqliteScoreStore::open(path, ids, why)) << path;
        EXPECT_FALSE(why.empty()) << path;
    }
    EXPECT_EQ(queryText(foreign, "SELECT COUNT(*) FROM sqlite_schema"), "1") << "left untouched";
}

// The ranking as the rules define it, worked out the slow way: best first, equal bests by who
// reached theirs first.
struct NaiveRanking {
    struct Player {
        std::string name;
        std::optional<int32_t> best;
        int64_t arrival = 0;
    };
    std::map<PlayerId, Player> players;
    int64_t arrivals = 0;

    void score(PlayerId id, int32_t s) {
        Player& p = players[id];
        if (!p.best || *p.best < s) {
            p.best = s;
            p.arrival = ++arrivals;
        }
    }
    std::vector<PlayerId> order() const {
        std::vector<PlayerId> ids;
        for (const auto& [id, p] : players)
            if (p.best) ids.push_back(id);
        std::sort(ids.begin(), ids.end(), [&](PlayerId a, PlayerId b) {
            const Player &x = players.at(a), &y = players.at(b);
            return *x.best != *y.best ? *x.best > *y.best : x.arrival < y.arrival;
        });
        return ids;
    }
};

void expectSameRanking(SqliteScoreStore& store, const NaiveRanking& naive, const char* when) {
    const std::vector<PlayerId> order = naive.order();
    for (const auto& [id, p] : naive.players) {
        const auto page = store.rankingFor(id, 5);
        ASSERT_TRUE(page && page->own) << when << " id " << id;
        EXPECT_EQ(page->rankedPlayers, int64_t(order.size())) << when;
        EXPECT_EQ(page->own->name, p.name) << when << " id " << id;
        if (!p.best) {
            EXPECT_FALSE(page->own->rank) << when << " id " << id;
            continue;
        }
        const auto at = std::find(order.begin(), order.end(), id) - order.begin();
        EXPECT_EQ(page->own->rank, at + 1) << when << " id " << id;
        EXPECT_EQ(page->own->score, *p.best) << when << " id " << id;
        ASSERT_EQ(page->top.size(), std::min<size_t>(5, order.size())) << when;
        for (size_t i = 0; i < page->top.size(); ++i)
            EXPECT_EQ(page->top[i].score, *naive.players.at(order[i]).best) << when << " row " << i;
    }
}

// Scores that tie, scores that fall short, renames, players with only a name: the ranking the
// store answers from memory is the one the rules give, and the one it reads back from the file.
TEST(SqliteScoreStore, TheRankingInMemoryIsTheFilesAfterEveryKindOfWrite) {
    TempDir dir;
    const std::string path = dir.file("ranking.db");
    ScriptedIds ids;
    NaiveRanking naive;
    std::string why;
    {
        auto store = SqliteScoreStore::open(path, ids, why);
        ASSERT_TRUE(store) << why;
        std::mt19937 random(11);
        std::vector<PlayerId> known;
        for (int step = 0; step < 400; ++step) {
            const bool newcomer = known.empty() || random() % 5 == 0;
            const PlayerId id = newcomer ? kNoPlayer : known[random() % known.size()];
            if (random() % 4 == 0) {
                const std::string name = "n" + std::to_string(random() % 7);
                const auto got = store->rename(id, name);
                ASSERT_TRUE(got);
                naive.players[*got].name = name;
                if (newcomer) known.push_back(*got);
            } else {
                const int32_t score = int32_t(random() % 20) * 50;  // few values: many ties
                const auto got = store->submitScore(id, score);
                ASSERT_TRUE(got);
                naive.score(*got, score);
                if (newcomer) known.push_back(*got);
            }
        }
        expectSameRanking(*store, naive, "while open");
    }
    auto reopened = SqliteScoreStore::open(path, ids, why);
    ASSERT_TRUE(reopened) << why;
    expectSameRanking(*reopened, naive, "after reopening");
}

// Writers on many threads share commits; each write is answered for itself and is in the file.
TEST(SqliteScoreStore, WritesFromManyThreadsAreEachCommittedOnce) {
    TempDir dir;
    const std::string path = dir.file("ranking.db");
    ScriptedIds ids;
    std::string why;
    constexpr int kThreads = 8, kPlayersEach = 25;
    std::vector<std::vector<PlayerId>> made(kThreads);
    {
        auto store = SqliteScoreStore::open(path, ids, why);
        ASSERT_TRUE(store) << why;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kPlayersEach; ++i) {
                    const auto id = store->submitScore(kNoPlayer, 10);
                    if (!id) return;
                    made[size_t(t)].push_back(*id);
                    store->submitScore(*id, 100 + 1000 * t + i);  // a raise
                    store->rename(*id, "t" + std::to_string(t));
                }
            });
        for (auto& th : threads) th.join();
    }
    auto store = SqliteScoreStore::open(path, ids, why);
    ASSERT_TRUE(store) << why;
    EXPECT_EQ(store->playerCount(), kThreads * kPlayersEach);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(made[size_t(t)].size(), size_t(kPlayersEach)) << "thread " << t;
        for (int i = 0; i < kPlayersEach; ++i) {
            const auto page = store->rankingFor(made[size_t(t)][size_t(i)], 0);
            ASSERT_TRUE(page && page->own);
            EXPECT_EQ(page->own->score, 100 + 1000 * t + i);
            EXPECT_EQ(page->own->name, "t" + std::to_string(t));
        }
    }
}

}  // namespace
