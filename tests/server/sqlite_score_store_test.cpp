// The SQLite back end: what it keeps across a restart, how it draws ids, and the files it will
// not take over.
#include "server/sqlite_score_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "naive_ranking.h"
#include "server_fakes.h"

namespace {
using namespace zabolin::server;
using zbservertest::NaiveRanking;
using zbservertest::ScriptedIds;
using zbservertest::TempDir;
using zbservertest::expectSameRanking;
using zbservertest::playAtRandom;

// Reads the file through a connection of its own, so the tests see what lies in the file and not
// what a store holds in memory. Gives the first column of the first row as text, or an empty
// string when the query cannot be prepared or yields no row. That first value must not be NULL.
std::string queryText(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    // The text belongs to the statement, so it had to be copied into `out` before this. After a
    // failed prepare `st` is still null, and finalizing null does nothing.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Holds the first sync to the disk after arm() until release(): a commit stopped half way, to see
// what the rest of the store does meanwhile. While it lives, every file SQLite opens goes through
// it (it wraps the default VFS and takes its place); only the sync is changed.
class SyncGate {
  public:
    SyncGate() {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "zb-sync-gate";
        vfs_.szOsFile = int(extraAt()) + int(sizeof(Extra));
        vfs_.xOpen = &SyncGate::open;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~SyncGate() { sqlite3_vfs_unregister(&vfs_); }
    SyncGate(const SyncGate&) = delete;
    SyncGate& operator=(const SyncGate&) = delete;

    void arm() {
        std::lock_guard lock(mutex_);
        armed_ = true;
    }
    void waitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    // Kept after the real VFS's own file: the methods it chose, and ours in their place.
    struct Extra {
        sqlite3_io_methods methods;
        const sqlite3_io_methods* real;
    };
    static size_t extraAt() {
        return (size_t(real_->szOsFile) + alignof(Extra) - 1) / alignof(Extra) * alignof(Extra);
    }
    static Extra* extraOf(sqlite3_file* f) {
        return reinterpret_cast<Extra*>(reinterpret_cast<char*>(f) + extraAt());
    }
    static int open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
        const int rc = real_->xOpen(real_, name, f, flags, outFlags);
        if (rc != SQLITE_OK || !f->pMethods) return rc;
        Extra* x = extraOf(f);
        x->real = f->pMethods;
        x->methods = *f->pMethods;
        x->methods.xSync = &SyncGate::sync;
        f->pMethods = &x->methods;
        return rc;
    }
    static int sync(sqlite3_file* f, int flags) {
        {
            std::unique_lock lock(mutex_);
            if (armed_) {
                armed_ = false;
                held_ = true;
                changed_.notify_all();
                changed_.wait(lock, [] { return released_; });
            }
        }
        return extraOf(f)->real->xSync(f, flags);
    }

    static inline sqlite3_vfs* real_ = nullptr;
    static inline std::mutex mutex_;
    static inline std::condition_variable changed_;
    static inline bool armed_ = false, held_ = false, released_ = false;
    sqlite3_vfs vfs_{};
};

// While a commit waits for the disk, the ranking is read from memory at once and shows what is on
// disk; the writer hears "success" only after its commit is there, and the ranking then has it.
TEST(SqliteScoreStore, ReadsAreAnsweredWhileACommitWaitsForTheDisk) {
    TempDir dir;
    ScriptedIds ids({77, 88});
    std::string why;
    SyncGate gate;
    auto store = SqliteScoreStore::open(dir.file("ranking.db"), ids, why);
    ASSERT_TRUE(store) << why;
    ASSERT_EQ(store->submitScore(kNoPlayer, 100), 77);
    ASSERT_EQ(store->submitScore(kNoPlayer, 50), 88);

    gate.arm();
    std::atomic<bool> answered{false};
    std::optional<PlayerId> got;
    std::thread writer([&] {
        got = store->submitScore(88, 500);
        answered = true;
    });
    gate.waitUntilHeld();
    auto reads = std::async(std::launch::async, [&] {
        const auto page = store->rankingFor(88, 10);
        const auto shown = store->publicRanking(10, PublicBests::All);
        return page && page->own && page->own->rank == 2 && page->own->score == 50 && shown &&
               shown->top.size() == 2 && shown->top[0].score == 100 && store->playerCount() == 2;
    });
    // Not a measure of speed: a guard so that reads stuck behind the disk fail instead of hanging.
    const bool readsDone = reads.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(readsDone) << "the reads waited for the commit";
    EXPECT_FALSE(answered) << "success before the commit was on disk";
    gate.release();
    writer.join();
    if (readsDone) {
        EXPECT_TRUE(reads.get()) << "the reads saw a ranking that was not on disk";
    }
    EXPECT_EQ(got, 88);
    EXPECT_EQ(store->rankingFor(88, 10)->own->rank, 1);
}

TEST(SqliteScoreStore, KeepsEverythingAcrossARestartInWalMode) {
    TempDir dir;
    const std::string path = dir.file("ranking.db");
    ScriptedIds ids({77, 88});
    std::string why;
    {
        // The store lives only in this block. Its end closes the file, so the second open below
        // has nothing but the file to answer from.
        auto store = SqliteScoreStore::open(path, ids, why);
        ASSERT_TRUE(store) << why;
        EXPECT_EQ(store->submitScore(kNoPlayer, 120), 77);
        EXPECT_EQ(store->rename(77, "Tama"), 77);
        EXPECT_EQ(store->submitScore(kNoPlayer, 450), 88);
    }
    // WAL mode is recorded in the database file itself, which is why a fresh connection can report
    // it.
    EXPECT_EQ(queryText(path, "PRAGMA journal_mode"), "wal");
    auto store = SqliteScoreStore::open(path, ids, why);
    ASSERT_TRUE(store) << why;
    const auto page = store->rankingFor(77, 10);
    ASSERT_TRUE(page);
    // 88 with 450 points comes before 77 with 120, hence rank 2 for Tama.
    EXPECT_EQ(page->rankedPlayers, 2);
    ASSERT_TRUE(page->own);
    EXPECT_EQ(page->own->name, "Tama");
    EXPECT_EQ(page->own->rank, 2);
    EXPECT_EQ(page->own->score, 120);
    ASSERT_EQ(page->top.size(), 2u);
    EXPECT_EQ(page->top[0].score, 450);
    // Both openings share one id source, and its two scripted values went to the first two
    // players.
    EXPECT_EQ(store->submitScore(kNoPlayer, 1), 1000003) << "a clash-free draw after the script";
}

TEST(SqliteScoreStore, AnIdAlreadyTakenIsDrawnAgain) {
    // The first player takes 5. The second draws 5, which is taken, then 0x80000005, whose low 31
    // bits are 5 again and which is negative as a signed 32-bit number, and only then 6: one draw
    // plus three makes the four counted below.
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
    // 4096 bytes of 'z' lack the header that every SQLite database starts with.
    std::ofstream(garbage) << std::string(4096, 'z');
    const std::string foreign = dir.file("foreign.db");
    const std::string newer = dir.file("newer.db");
    // Both are valid SQLite files: one holds somebody else's table, the other a version number
    // above the 2 that the store itself writes.
    for (const auto& [path, sql] : {std::pair{foreign, "CREATE TABLE settings(k, v)"},
                                    std::pair{newer, "PRAGMA user_version = 9"}}) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // The fourth path lies in a directory that does not exist, so SQLite cannot create the file
    // there.
    for (const std::string& path : {garbage, foreign, newer, dir.file("no/such/dir/x.db")}) {
        ScriptedIds ids;
        // Declared anew for each path, so a reason left by an earlier refusal cannot satisfy the
        // check below.
        std::string why;
        EXPECT_FALSE(SqliteScoreStore::open(path, ids, why)) << path;
        EXPECT_FALSE(why.empty()) << path;
    }
    // The one schema entry is the `settings` table. A table or index added by the store before it
    // refused would raise the count.
    EXPECT_EQ(queryText(foreign, "SELECT COUNT(*) FROM sqlite_schema"), "1") << "left untouched";
}

// A file written before the replay marks existed opens, keeps its players and takes marks from
// then on; a mark is kept in the file, and a new best clears it there too.
TEST(SqliteScoreStore, AFileFromBeforeTheReplayMarksIsBroughtUpToDateInPlace) {
    TempDir dir;
    const std::string path = dir.file("ranking.db");
    {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        const char* firstVersion = R"sql(
CREATE TABLE players(
  id INTEGER PRIMARY KEY CHECK (id BETWEEN 1 AND 2147483647),
  name TEXT NOT NULL DEFAULT '',
  best INTEGER CHECK (best BETWEEN 0 AND 2147483647),
  arrival INTEGER UNIQUE,
  CHECK ((best IS NULL) = (arrival IS NULL))
);
CREATE INDEX ranking ON players(best DESC, arrival) WHERE best IS NOT NULL;
INSERT INTO players VALUES (77, 'Tama', 450, 1), (88, 'Mike', 120, 2), (99, 'Kuro', NULL, NULL);
PRAGMA user_version = 1;
)sql";
        ASSERT_EQ(sqlite3_exec(db, firstVersion, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    ScriptedIds ids;
    std::string why;
    {
        auto store = SqliteScoreStore::open(path, ids, why);
        ASSERT_TRUE(store) << why;
        const auto page = store->publicRanking(10, PublicBests::All);
        ASSERT_TRUE(page);
        ASSERT_EQ(page->top.size(), 2u);
        EXPECT_EQ(page->top[0].name, "Tama");
        EXPECT_EQ(page->top[0].mark, ReplayMark::None);
        EXPECT_EQ(store->rankingFor(99, 0)->own->name, "Kuro");
        EXPECT_EQ(store->markReplay(77, 450, ReplayMark::Verified), true);
        EXPECT_EQ(store->markReplay(88, 121, ReplayMark::Verified), false) << "not its best";
        EXPECT_EQ(store->markReplay(99, 0, ReplayMark::Verified), false) << "no best at all";
        EXPECT_EQ(store->markReplay(88, 120, ReplayMark::Disputed), true);
    }
    EXPECT_EQ(queryText(path, "PRAGMA user_version"), "2");
    {
        auto store = SqliteScoreStore::open(path, ids, why);
        ASSERT_TRUE(store) << why;
        const auto page = store->publicRanking(10, PublicBests::All);
        ASSERT_TRUE(page);
        ASSERT_EQ(page->top.size(), 1u) << "the disputed best stays off";
        EXPECT_EQ(page->rankedPlayers, 1);
        EXPECT_EQ(page->top[0].mark, ReplayMark::Verified);
        EXPECT_EQ(store->submitScore(77, 500), 77);
    }
    EXPECT_EQ(queryText(path, "SELECT replay FROM players WHERE id = 77"), "0");
    EXPECT_EQ(queryText(path, "SELECT replay FROM players WHERE id = 88"), "2");
}

// The public page's rows, worked out the slow way from the naive ranking and the marks given.
void expectSamePublicPage(ScoreStore& store, const NaiveRanking& naive,
                          const std::map<PlayerId, ReplayMark>& marks, const std::string& when) {
    constexpr size_t kRows = 10;
    for (const PublicBests shown : {PublicBests::All, PublicBests::Verified}) {
        const std::string how = when + (shown == PublicBests::All ? " all" : " verified");
        std::vector<PlayerId> expected;
        for (const PlayerId id : naive.order()) {
            const auto found = marks.find(id);
            const ReplayMark mark = found == marks.end() ? ReplayMark::None : found->second;
            if (shown == PublicBests::All ? mark != ReplayMark::Disputed
                                          : mark == ReplayMark::Verified)
                expected.push_back(id);
        }
        const auto page = store.publicRanking(kRows, shown);
        ASSERT_TRUE(page) << how;
        EXPECT_EQ(page->rankedPlayers, int64_t(expected.size())) << how;
        ASSERT_EQ(page->top.size(), std::min(kRows, expected.size())) << how;
        for (size_t i = 0; i < page->top.size(); ++i) {
            const NaiveRanking::Player& p = naive.players.at(expected[i]);
            EXPECT_EQ(page->top[i].rank, int64_t(i) + 1) << how;
            EXPECT_EQ(page->top[i].score, *p.best) << how << " row " << i;
            EXPECT_EQ(page->top[i].name, p.name) << how << " row " << i;
            const bool verified = marks.count(expected[i]) != 0;
            EXPECT_EQ(page->top[i].mark, verified ? ReplayMark::Verified : ReplayMark::None) << how;
        }
    }
}

// Scores that tie, scores that fall short, renames, players with only a name, bests marked by
// their replays: the ranking the store answers from memory is the one the rules give, and the
// one it reads back from the file.
TEST(SqliteScoreStore, TheRankingInMemoryIsTheFilesAfterEveryKindOfWrite) {
    const struct {
        unsigned seed;
        int steps;
    } cases[] = {{11, 400}, {12, 250}, {13, 60}};
    for (const auto& c : cases) {
        const std::string when = "seed " + std::to_string(c.seed);
        TempDir dir;
        const std::string path = dir.file("ranking.db");
        ScriptedIds ids;
        NaiveRanking naive;
        std::map<PlayerId, ReplayMark> marks;
        std::string why;
        {
            auto store = SqliteScoreStore::open(path, ids, why);
            ASSERT_TRUE(store) << why;
            playAtRandom([&](int) -> ScoreStore& { return *store; }, naive, c.steps, c.seed);
            std::mt19937 random(c.seed);
            for (const auto& [id, p] : naive.players) {
                if (!p.best || random() % 3 != 0) continue;
                const ReplayMark mark = random() % 2 ? ReplayMark::Verified : ReplayMark::Disputed;
                ASSERT_EQ(store->markReplay(id, *p.best, mark), true) << when;
                marks[id] = mark;
            }
            expectSameRanking(*store, naive, (when + " while open").c_str());
            expectSamePublicPage(*store, naive, marks, when + " while open");
        }
        auto reopened = SqliteScoreStore::open(path, ids, why);
        ASSERT_TRUE(reopened) << why;
        expectSameRanking(*reopened, naive, (when + " after reopening").c_str());
        expectSamePublicPage(*reopened, naive, marks, when + " after reopening");
    }
}

// A file that SQLite finds damaged is refused before anything is written to it: not even the
// header's change counter moves, so the operator's copy is the one the server found.
TEST(SqliteScoreStore, ADamagedFileIsRefusedWithItsBytesUntouched) {
    TempDir dir;
    const std::string path = dir.file("ranking.db");
    ScriptedIds ids;
    std::string why;
    ASSERT_TRUE(SqliteScoreStore::open(path, ids, why)) << why;
    {  // the table and its index over several pages, in one commit
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        ASSERT_EQ(sqlite3_exec(db,
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < 300) INSERT INTO players(id, name, best, arrival) "
                               "SELECT i, 'player' || i, i * 7 % 1000, i FROM n",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const auto read = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string bytes = read();
    const size_t pageSize = 4096;
    ASSERT_GT(bytes.size(), 4 * pageSize);
    // Every page after the first two, past its header: cells of the table and of its index that
    // no longer make sense.
    for (size_t at = 2 * pageSize; at + pageSize <= bytes.size(); at += pageSize)
        std::fill_n(bytes.begin() + long(at) + 16, 512, '\xA5');
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    EXPECT_FALSE(SqliteScoreStore::open(path, ids, why));
    EXPECT_NE(why.find("damaged"), std::string::npos) << why;
    EXPECT_TRUE(read() == bytes) << "the file was written to";
    for (const char* beside : {"-wal", "-shm"})
        EXPECT_FALSE(std::ifstream(path + beside)) << beside << " left beside it";
}

// Writers on many threads share commits; each write is answered for itself and is in the file.
TEST(SqliteScoreStore, WritesFromManyThreadsAreEachCommittedOnce) {
    TempDir dir;
    const std::string path = dir.file("ranking.db");
    ScriptedIds ids;
    std::string why;
    constexpr int kThreads = 8, kPlayersEach = 25;
    // Sized before the threads start and never resized. Each thread appends only to its own inner
    // vector, so no lock is needed.
    std::vector<std::vector<PlayerId>> made(kThreads);
    {
        auto store = SqliteScoreStore::open(path, ids, why);
        ASSERT_TRUE(store) << why;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kPlayersEach; ++i) {
                    const auto id = store->submitScore(kNoPlayer, 10);
                    // Leaves this thread's list short instead of reading an empty result; the size
                    // check after the reopening then names the thread.
                    if (!id) return;
                    made[size_t(t)].push_back(*id);
                    // Thread 3's player 7 gets 100 + 3000 + 7 = 3107. The scores all differ and
                    // all exceed the opening 10, so a write answered or stored for the wrong
                    // player would show.
                    store->submitScore(*id, 100 + 1000 * t + i);  // a raise
                    store->rename(*id, "t" + std::to_string(t));
                }
            });
        // The threads use the store by reference, so they must end before the block closes it.
        for (auto& th : threads) th.join();
    }
    auto store = SqliteScoreStore::open(path, ids, why);
    ASSERT_TRUE(store) << why;
    // 8 threads with 25 players each make 200. An id given out twice would leave fewer.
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
