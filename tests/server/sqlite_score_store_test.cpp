// The SQLite back end: what it keeps across a restart, how it draws ids, and the files it will
// not take over.
#include "server/sqlite_score_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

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

}  // namespace
