#include "server/sqlite_score_store.h"

#include <sqlite3.h>

#include <cstdio>

namespace zabolin::server {
namespace {

constexpr int kSchemaVersion = 1;
constexpr int kBusyWaitMs = 5000;  // another process holding the file (a backup, a second copy)
constexpr int kIdAttempts = 32;    // fresh ids drawn before giving up; a clash is already rare

// `arrival` counts accepted new bests, so equal scores rank by who got there first without
// keeping any time of day.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS players(
  id INTEGER PRIMARY KEY CHECK (id BETWEEN 1 AND 2147483647),
  name TEXT NOT NULL DEFAULT '',
  best INTEGER CHECK (best BETWEEN 0 AND 2147483647),
  arrival INTEGER UNIQUE,
  CHECK ((best IS NULL) = (arrival IS NULL))
);
CREATE INDEX IF NOT EXISTS ranking ON players(best DESC, arrival) WHERE best IS NOT NULL;
PRAGMA user_version = 1;
)sql";

constexpr const char* kNextArrival = "(SELECT COALESCE(MAX(arrival), 0) + 1 FROM players)";

// Resets a prepared statement for its next use on every way out of a call.
struct Use {
    sqlite3_stmt* st;
    explicit Use(sqlite3_stmt* s) : st(s) {}
    ~Use() {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    int step() { return sqlite3_step(st); }
};

std::string columnText(sqlite3_stmt* st, int column) {
    const unsigned char* t = sqlite3_column_text(st, column);
    return t ? std::string(reinterpret_cast<const char*>(t),
                           static_cast<size_t>(sqlite3_column_bytes(st, column)))
             : std::string();
}

// Rolls back unless committed: a failed step leaves nothing half-written.
class Transaction {
  public:
    Transaction(sqlite3_stmt* begin, sqlite3_stmt* commit, sqlite3_stmt* rollback)
        : commit_(commit), rollback_(rollback) {
        Use use(begin);
        open_ = use.step() == SQLITE_DONE;
    }
    ~Transaction() {
        if (open_) Use(rollback_).step();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool open() const { return open_; }
    bool commit() {
        Use use(commit_);
        if (use.step() != SQLITE_DONE) return false;
        open_ = false;
        return true;
    }

  private:
    sqlite3_stmt* commit_;
    sqlite3_stmt* rollback_;
    bool open_ = false;
};

}  // namespace

struct SqliteScoreStore::Statements {
    sqlite3_stmt* beginWrite = nullptr;
    sqlite3_stmt* beginRead = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* rollback = nullptr;
    sqlite3_stmt* exists = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* raiseBest = nullptr;
    sqlite3_stmt* setName = nullptr;
    sqlite3_stmt* count = nullptr;
    sqlite3_stmt* own = nullptr;
    sqlite3_stmt* rankOf = nullptr;
    sqlite3_stmt* top = nullptr;

    ~Statements() {
        for (sqlite3_stmt* s : {beginWrite, beginRead, commit, rollback, exists, insert, raiseBest,
                                setName, count, own, rankOf, top})
            sqlite3_finalize(s);
    }
};

std::unique_ptr<SqliteScoreStore> SqliteScoreStore::open(const std::string& path, IdSource& ids,
                                                         std::string& why) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<SqliteScoreStore> store(new SqliteScoreStore(db, ids));
    if (!store->prepare(why)) return nullptr;
    return store;
}

SqliteScoreStore::SqliteScoreStore(sqlite3* db, IdSource& ids) : db_(db), ids_(ids) {
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyWaitMs);
}

SqliteScoreStore::~SqliteScoreStore() {
    st_.reset();
    sqlite3_close(db_);
}

bool SqliteScoreStore::prepare(std::string& why) {
    auto fail = [&](const char* what) {
        why = std::string(what) + ": " + sqlite3_errmsg(db_);
        return false;
    };
    // The version tells our own file from someone else's database before anything is written.
    sqlite3_stmt* version = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &version, nullptr) != SQLITE_OK)
        return fail("cannot read the file");
    const int rc = sqlite3_step(version);
    const int found = rc == SQLITE_ROW ? sqlite3_column_int(version, 0) : -1;
    sqlite3_finalize(version);
    if (rc != SQLITE_ROW) return fail("cannot read the file");
    if (found != 0 && found != kSchemaVersion) {
        why = "the file holds data of another kind or version (user_version " +
              std::to_string(found) + ")";
        return false;
    }
    if (found == 0 && !isEmpty()) {
        why = "the file is a database of something else";
        return false;
    }

    char* err = nullptr;
    auto exec = [&](const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
        why = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        return false;
    };
    // WAL survives in the file; synchronous is per connection and makes every commit reach the
    // disk before it returns.
    if (!exec("PRAGMA journal_mode = WAL") || !exec("PRAGMA synchronous = FULL") || !exec(kSchema))
        return false;

    st_ = std::make_unique<Statements>();
    const std::string next = kNextArrival;
    const std::pair<sqlite3_stmt**, std::string> sql[] = {
        {&st_->beginWrite, "BEGIN IMMEDIATE"},
        {&st_->beginRead, "BEGIN"},
        {&st_->commit, "COMMIT"},
        {&st_->rollback, "ROLLBACK"},
        {&st_->exists, "SELECT 1 FROM players WHERE id = ?1"},
        {&st_->insert,
         "INSERT INTO players(id, name, best, arrival) VALUES(?1, ?2, ?3, "
         "CASE WHEN ?3 IS NULL THEN NULL ELSE " +
             next + " END)"},
        {&st_->raiseBest, "UPDATE players SET best = ?2, arrival = " + next +
                              " WHERE id = ?1 AND (best IS NULL OR best < ?2)"},
        {&st_->setName, "UPDATE players SET name = ?2 WHERE id = ?1"},
        {&st_->count, "SELECT COUNT(*) FROM players WHERE best IS NOT NULL"},
        {&st_->own, "SELECT name, best, arrival FROM players WHERE id = ?1"},
        {&st_->rankOf,
         "SELECT COUNT(*) + 1 FROM players WHERE best IS NOT NULL AND "
         "(best > ?1 OR (best = ?1 AND arrival < ?2))"},
        {&st_->top,
         "SELECT name, best FROM players WHERE best IS NOT NULL "
         "ORDER BY best DESC, arrival LIMIT ?1"},
    };
    for (const auto& [slot, text] : sql)
        if (sqlite3_prepare_v3(db_, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, slot, nullptr) !=
            SQLITE_OK)
            return fail("cannot prepare a statement");
    return true;
}

void SqliteScoreStore::report(const char* what) const {
    // SQLite's messages name tables and columns, never the values bound to them.
    std::fprintf(stderr, "zabolin-server: storage: %s: %s\n", what, sqlite3_errmsg(db_));
}

bool SqliteScoreStore::isEmpty() {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT COUNT(*) FROM sqlite_schema", -1, &st, nullptr) !=
        SQLITE_OK)
        return false;
    const bool empty = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 0;
    sqlite3_finalize(st);
    return empty;
}

bool SqliteScoreStore::exists(PlayerId id) {
    if (id == kNoPlayer) return false;
    Use use(st_->exists);
    sqlite3_bind_int(use.st, 1, id);
    return use.step() == SQLITE_ROW;
}

std::optional<PlayerId> SqliteScoreStore::insertNew(sqlite3_stmt* insert, const std::string* name,
                                                    const int32_t* score) {
    for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
        const PlayerId id = drawPlayerId(ids_);
        Use use(insert);
        sqlite3_bind_int(use.st, 1, id);
        sqlite3_bind_text(use.st, 2, name ? name->data() : "", name ? int(name->size()) : 0,
                          SQLITE_TRANSIENT);
        if (score)
            sqlite3_bind_int(use.st, 3, *score);
        else
            sqlite3_bind_null(use.st, 3);
        const int rc = use.step();
        if (rc == SQLITE_DONE) return id;
        if (rc != SQLITE_CONSTRAINT_PRIMARYKEY) {
            report("cannot add a player");
            return std::nullopt;
        }
    }
    std::fprintf(stderr, "zabolin-server: storage: no free id after %d draws\n", kIdAttempts);
    return std::nullopt;
}

std::optional<PlayerId> SqliteScoreStore::submitScore(PlayerId id, int32_t score) {
    if (score < 0) return std::nullopt;
    std::lock_guard lock(mutex_);
    Transaction txn(st_->beginWrite, st_->commit, st_->rollback);
    if (!txn.open()) {
        report("cannot start a write");
        return std::nullopt;
    }
    std::optional<PlayerId> result;
    if (exists(id)) {
        Use use(st_->raiseBest);
        sqlite3_bind_int(use.st, 1, id);
        sqlite3_bind_int(use.st, 2, score);
        if (use.step() == SQLITE_DONE)
            result = id;
        else
            report("cannot store a score");
    } else {
        result = insertNew(st_->insert, nullptr, &score);
    }
    if (!result) return std::nullopt;
    if (!txn.commit()) {
        report("cannot commit a score");
        return std::nullopt;
    }
    return result;
}

std::optional<PlayerId> SqliteScoreStore::rename(PlayerId id, const std::string& name) {
    std::lock_guard lock(mutex_);
    Transaction txn(st_->beginWrite, st_->commit, st_->rollback);
    if (!txn.open()) {
        report("cannot start a write");
        return std::nullopt;
    }
    std::optional<PlayerId> result;
    if (exists(id)) {
        Use use(st_->setName);
        sqlite3_bind_int(use.st, 1, id);
        sqlite3_bind_text(use.st, 2, name.data(), int(name.size()), SQLITE_TRANSIENT);
        if (use.step() == SQLITE_DONE)
            result = id;
        else
            report("cannot store a name");
    } else {
        result = insertNew(st_->insert, &name, nullptr);
    }
    if (!result) return std::nullopt;
    if (!txn.commit()) {
        report("cannot commit a name");
        return std::nullopt;
    }
    return result;
}

std::optional<RankingPage> SqliteScoreStore::rankingFor(PlayerId id, size_t topCount) {
    std::lock_guard lock(mutex_);
    // One read transaction: the count, the player's rank and the list agree with each other.
    Transaction txn(st_->beginRead, st_->commit, st_->rollback);
    if (!txn.open()) {
        report("cannot start a read");
        return std::nullopt;
    }
    RankingPage page;
    {
        Use use(st_->count);
        if (use.step() != SQLITE_ROW) {
            report("cannot count players");
            return std::nullopt;
        }
        page.rankedPlayers = sqlite3_column_int64(use.st, 0);
    }
    if (id != kNoPlayer) {
        Use use(st_->own);
        sqlite3_bind_int(use.st, 1, id);
        if (use.step() == SQLITE_ROW) {
            Standing own;
            own.name = columnText(use.st, 0);
            if (sqlite3_column_type(use.st, 1) != SQLITE_NULL) {
                own.score = sqlite3_column_int(use.st, 1);
                Use rank(st_->rankOf);
                sqlite3_bind_int(rank.st, 1, own.score);
                sqlite3_bind_int64(rank.st, 2, sqlite3_column_int64(use.st, 2));
                if (rank.step() != SQLITE_ROW) {
                    report("cannot rank a player");
                    return std::nullopt;
                }
                own.rank = sqlite3_column_int64(rank.st, 0);
            }
            page.own = std::move(own);
        }
    }
    {
        Use use(st_->top);
        sqlite3_bind_int64(use.st, 1, static_cast<sqlite3_int64>(topCount));
        int rc;
        while ((rc = use.step()) == SQLITE_ROW) {
            RankedPlayer row;
            row.rank = static_cast<int64_t>(page.top.size()) + 1;
            row.name = columnText(use.st, 0);
            row.score = sqlite3_column_int(use.st, 1);
            page.top.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) {
            report("cannot read the ranking");
            return std::nullopt;
        }
    }
    if (!txn.commit()) {
        report("cannot finish a read");
        return std::nullopt;
    }
    return page;
}

std::optional<int64_t> SqliteScoreStore::playerCount() {
    std::lock_guard lock(mutex_);
    Use use(st_->count);
    if (use.step() != SQLITE_ROW) {
        report("cannot count players");
        return std::nullopt;
    }
    return sqlite3_column_int64(use.st, 0);
}

}  // namespace zabolin::server
