// The operator's calls on both stores alike (SQLite, and Redis when redis-server is there): a
// backup is a ranking file holding every player, name, best, arrival order and mark; a removed
// player leaves the ranking at once; a restore brings back exactly the backup's ranking, or,
// from a file that is no backup, leaves the ranking as it was. A backup of one kind of store
// restores into the other. Then the request lines of the admin socket.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "redis_process.h"
#include "server/admin_socket.h"
#include "server/ranking_file.h"
#include "server/redis_score_store.h"
#include "server/sqlite_score_store.h"
#include "server_fakes.h"

namespace {
using namespace zabolin::server;
using zbservertest::RedisProcess;
using zbservertest::ScriptedIds;
using zbservertest::TempDir;

// One store of either kind, with whatever it needs kept alive beside it.
struct OpenStore {
    std::unique_ptr<RedisProcess> redis;
    std::unique_ptr<RedisLink> link;
    ScriptedIds ids{{11, 22, 33, 44}};
    std::unique_ptr<ScoreStore> store;
};

std::unique_ptr<OpenStore> openStore(const std::string& kind, const TempDir& dir) {
    auto s = std::make_unique<OpenStore>();
    std::string why;
    if (kind == "sqlite") {
        s->store = SqliteScoreStore::open(dir.file(kind + ".db"), s->ids, why);
    } else {
        s->redis = RedisProcess::start();
        if (!s->redis) return nullptr;
        s->link = std::make_unique<RedisLink>(s->redis->address());
        s->store = RedisScoreStore::open(*s->link, "36", s->ids, why);
    }
    EXPECT_TRUE(s->store) << why;
    return s->store ? std::move(s) : nullptr;
}

// Tama 500 (verified), Kuro 500 after her, Shiro 300 (disputed), Mike with a name only.
void fill(ScoreStore& store) {
    ASSERT_EQ(store.submitScore(kNoPlayer, 500), 11);
    ASSERT_EQ(store.rename(11, "Tama"), 11);
    ASSERT_EQ(store.markReplay(11, 500, ReplayMark::Verified), true);
    ASSERT_EQ(store.submitScore(kNoPlayer, 500), 22);
    ASSERT_EQ(store.rename(22, "Kuro"), 22);
    ASSERT_EQ(store.submitScore(kNoPlayer, 300), 33);
    ASSERT_EQ(store.markReplay(33, 300, ReplayMark::Disputed), true);
    ASSERT_EQ(store.rename(kNoPlayer, "Mike"), 44);
}

// The ranking as one line per row, plus the count and each filled player's own standing.
std::string shown(ScoreStore& store) {
    const auto page = store.rankingFor(kNoPlayer, 10);
    const auto pub = store.publicRanking(10, PublicBests::All);
    if (!page || !pub) return "unreadable";
    std::string out = std::to_string(page->rankedPlayers) + " ranked;";
    for (const auto& r : page->top)
        out += " " + std::to_string(r.rank) + "." + r.name + "=" + std::to_string(r.score);
    out += "; public " + std::to_string(pub->rankedPlayers) + ":";
    for (const auto& r : pub->top) out += " " + r.name + "/" + std::to_string(int(r.mark));
    for (const PlayerId id : {11, 22, 33, 44}) {
        const auto own = store.rankingFor(id, 0);
        out += "; " + std::to_string(id) + ":";
        if (own && own->own)
            out += own->own->name + "#" + (own->own->rank ? std::to_string(*own->own->rank) : "-");
    }
    return out;
}

constexpr char kFilled[] =
    "3 ranked; 1.Tama=500 2.Kuro=500 3.=300; public 2: Tama/1 Kuro/0; 11:Tama#1; 22:Kuro#2; "
    "33:#3; 44:Mike#-";

class StoreAdmin : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        s_ = openStore(GetParam(), dir_);
        if (!s_ && std::string(GetParam()) == "redis") GTEST_SKIP() << zbservertest::kNoRedis;
        ASSERT_TRUE(s_);
        fill(*s_->store);
        ASSERT_EQ(shown(*s_->store), kFilled);
    }
    ScoreStore& store() { return *s_->store; }
    TempDir dir_;
    std::unique_ptr<OpenStore> s_;
};

TEST_P(StoreAdmin, BacksUpRemovesAndRestores) {
    const std::string backup = dir_.file("backup.db");
    std::string why;
    ASSERT_TRUE(store().backupTo(backup, false, why)) << why;
    // The backup is a store of its own: a server opens it and shows the same ranking.
    {
        ScriptedIds ids;
        auto copy = SqliteScoreStore::open(backup, ids, why);
        ASSERT_TRUE(copy) << why;
        EXPECT_EQ(shown(*copy), kFilled);
    }
    EXPECT_FALSE(store().backupTo(backup, false, why)) << "an existing file is kept";
    EXPECT_NE(why.find("exists"), std::string::npos) << why;

    EXPECT_EQ(store().removePlayer(11), true);
    EXPECT_EQ(store().removePlayer(44), true);
    EXPECT_EQ(store().removePlayer(11), false) << "gone already";
    EXPECT_EQ(shown(store()), "2 ranked; 1.Kuro=500 2.=300; public 1: Kuro/0; 11:; 22:Kuro#1; "
                              "33:#2; 44:");
    // A newer best after the backup: the restore puts the backup's ranking back all the same.
    EXPECT_EQ(store().submitScore(22, 900), 22);

    ASSERT_TRUE(store().restoreFrom(backup, why)) << why;
    EXPECT_EQ(shown(store()), kFilled);
    // The order of arrival is restored too: a new equal best still comes after the others.
    EXPECT_EQ(store().submitScore(33, 500), 33);
    EXPECT_EQ(store().rankingFor(33, 0)->own->rank, 3);
    EXPECT_EQ(store().removePlayer(44), true) << "the restored players are the store's own";
}

TEST_P(StoreAdmin, ARestoreFromAnythingButABackupChangesNothing) {
    const std::string notes = dir_.file("notes.txt"), other = dir_.file("other.db");
    std::ofstream(notes) << "not a database\n";
    sqlite3* db = nullptr;
    sqlite3_open(other.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // A file of our own with a best out of range, written around the table's checks.
    const std::string bad = dir_.file("bad.db");
    std::string why;
    ASSERT_TRUE(store().backupTo(bad, false, why)) << why;
    sqlite3_open(bad.c_str(), &db);
    sqlite3_exec(db, "PRAGMA ignore_check_constraints = 1; UPDATE players SET best = -5 WHERE id = 22",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    for (const std::string& file : {notes, other, dir_.file("missing.db"), bad}) {
        why.clear();
        EXPECT_FALSE(store().restoreFrom(file, why)) << file;
        EXPECT_FALSE(why.empty()) << file;
        EXPECT_EQ(shown(store()), kFilled) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(BothStores, StoreAdmin, ::testing::Values("sqlite", "redis"));

TEST(StoreAdminAcrossKinds, ABackupOfOneStoreRestoresIntoTheOther) {
    TempDir dir;
    auto sqlite = openStore("sqlite", dir);
    auto redis = openStore("redis", dir);
    if (!redis) GTEST_SKIP() << zbservertest::kNoRedis;
    ASSERT_TRUE(sqlite);
    fill(*redis->store);
    std::string why;
    ASSERT_TRUE(redis->store->backupTo(dir.file("from-redis.db"), false, why)) << why;
    ASSERT_TRUE(sqlite->store->restoreFrom(dir.file("from-redis.db"), why)) << why;
    EXPECT_EQ(shown(*sqlite->store), kFilled);
    ASSERT_TRUE(redis->store->removePlayer(22).value_or(false));
    ASSERT_TRUE(sqlite->store->backupTo(dir.file("from-sqlite.db"), false, why)) << why;
    ASSERT_TRUE(redis->store->restoreFrom(dir.file("from-sqlite.db"), why)) << why;
    EXPECT_EQ(shown(*redis->store), kFilled);
}

TEST(AdminRequests, AnswersEachLineOrSaysWhatIsWrong) {
    TempDir dir;
    auto s = openStore("sqlite", dir);
    ASSERT_TRUE(s);
    fill(*s->store);
    const std::string backup = dir.file("b.db");
    const struct {
        std::string line, reply;
    } cases[] = {
        {"stats", "ok\nstore sqlite\nwhere " + dir.file("sqlite.db") + "\nranked_players 3\n"
                  "players 4\nfile_bytes "},
        {"remove 22", "ok\nremoved 22\n"},
        {"remove 22", "error no player 22\n"},
        {"remove 0", "error remove needs"},
        {"remove 2147483648", "error remove needs"},
        {"remove x", "error remove needs"},
        {"backup new relative.db", "error backup needs"},
        {"backup maybe " + backup, "error backup needs"},
        {"backup new " + backup, "ok\nbackup " + backup + "\n"},
        {"backup new " + backup, "error " + backup + " exists already"},
        {"backup over " + backup, "ok\nbackup " + backup + "\n"},
        {"restore b.db", "error restore needs"},
        {"restore " + backup, "ok\nrestored " + backup + "\nranked_players 2\n"},
        {"stats please", "error unknown command"},
        {"", "error unknown command"},
    };
    for (const auto& c : cases) {
        const std::string reply = answerAdmin(*s->store, c.line);
        EXPECT_EQ(reply.substr(0, c.reply.size()), c.reply) << c.line;
    }
    // No partial file is left behind by any of it.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        EXPECT_EQ(entry.path().string().find(".partial-"), std::string::npos) << entry.path();
}

TEST(AdminSocket, ServesOnAPathLongerThanASocketAddressHolds) {
    TempDir dir;
    auto s = openStore("sqlite", dir);
    ASSERT_TRUE(s);
    std::string deep = dir.path;
    while (deep.size() < 120) deep += "/a-rather-long-folder-name";
    std::filesystem::create_directories(deep);
    const std::string path = deep + "/ranking.db.admin";
    AdminSocket admin(*s->store);
    std::string why;
    bool taken = false;
    ASSERT_TRUE(admin.open(path, why, taken)) << why;
    EXPECT_TRUE(std::filesystem::is_socket(path));
    const int fd = connectAdmin(path);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::write(fd, "stats\n", 6), 6);
    char reply[64] = {};
    ASSERT_GT(::read(fd, reply, sizeof reply - 1), 0);
    ::close(fd);
    EXPECT_EQ(std::string(reply).rfind("ok\nstore sqlite\n", 0), 0u) << reply;
    AdminSocket second(*s->store);
    EXPECT_FALSE(second.open(path, why, taken));
    EXPECT_TRUE(taken) << why;
}

TEST(AdminSocketPath, BesideTheFileOrNamedAfterTheRedis) {
    RedisAddress redis;
    redis.host = "::1";
    redis.port = 6380;
    redis.db = 2;
    ::setenv("XDG_RUNTIME_DIR", "/run/user/7", 1);
    EXPECT_EQ(adminSocketPath("/var/lib/zabolin/r.db", std::nullopt, ""), "/var/lib/zabolin/r.db.admin");
    EXPECT_EQ(adminSocketPath("r.db", redis, "/run/a.sock"), "/run/a.sock");
    EXPECT_EQ(adminSocketPath("r.db", redis, ""), "/run/user/7/zabolin-server/redis-__1-6380-2.admin");
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("STATE_DIRECTORY", "/var/lib/zabolin", 1);
    EXPECT_EQ(adminSocketPath("r.db", redis, ""), "/var/lib/zabolin/redis-__1-6380-2.admin");
    ::unsetenv("STATE_DIRECTORY");
}

}  // namespace
