#include "server/sqlite_score_store.h"
#include "server/server_log.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "server/ranking_file.h"

namespace zabolin::server {
namespace {

constexpr int kSchemaVersion = 2;
constexpr int kBusyWaitMs = 5000;  // another process holding the file (a backup, a second copy)
constexpr int kIdAttempts = 32;    // fresh ids drawn before giving up; a clash is already rare
// Room for the pages of a million players' table and indexes (negative: KiB), taken only as
// pages are read: a write then finds the pages it changes in memory instead of asking the disk.
constexpr const char* kCachePages = "PRAGMA cache_size = -262144";

// `arrival` counts accepted new bests, so equal scores rank by who got there first without
// keeping any time of day. `replay` is what the replay sent with the best showed (ReplayMark).
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS players(
  id INTEGER PRIMARY KEY CHECK (id BETWEEN 1 AND 2147483647),
  name TEXT NOT NULL DEFAULT '',
  best INTEGER CHECK (best BETWEEN 0 AND 2147483647),
  arrival INTEGER UNIQUE,
  replay INTEGER NOT NULL DEFAULT 0 CHECK (replay BETWEEN 0 AND 2),
  CHECK ((best IS NULL) = (arrival IS NULL))
);
PRAGMA user_version = 2;
)sql";

// The ranking is read from memory only: an index in ranking order (earlier files have one) would
// be one more page for every new best to change, and read by nobody.
constexpr const char* kWithoutRankingIndex = "DROP INDEX IF EXISTS ranking";

// The columns every version's table has; a version-2 file has the replay marks too.
constexpr const char* kVersion1Columns = "SELECT id, name, best, arrival FROM players LIMIT 0";
constexpr const char* kVersion2Columns =
    "SELECT id, name, best, arrival, replay FROM players LIMIT 0";

// A file of the first version: the same table without the replay marks, so every best in it
// starts unchecked.
constexpr const char* kFromVersion1 = R"sql(
BEGIN IMMEDIATE;
ALTER TABLE players ADD COLUMN replay INTEGER NOT NULL DEFAULT 0 CHECK (replay BETWEEN 0 AND 2);
PRAGMA user_version = 2;
COMMIT;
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

// A score or name update on its way to the file, and what its commit changes in the standings.
struct SqliteScoreStore::Write {
    PlayerId id = kNoPlayer;
    std::optional<int32_t> score;  // a score update, or
    const std::string* name = nullptr;  // a name update
    std::optional<PlayerId> result;
    bool created = false;           // a new player under `result`
    std::optional<int64_t> arrival;  // set when the score became the player's best
    bool done = false;
};

struct SqliteScoreStore::Statements {
    sqlite3_stmt* beginWrite = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* rollback = nullptr;
    sqlite3_stmt* savepoint = nullptr;
    sqlite3_stmt* release = nullptr;
    sqlite3_stmt* rollbackTo = nullptr;
    sqlite3_stmt* exists = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* raiseBest = nullptr;
    sqlite3_stmt* setName = nullptr;
    sqlite3_stmt* setMark = nullptr;
    sqlite3_stmt* count = nullptr;
    sqlite3_stmt* own = nullptr;
    sqlite3_stmt* everyone = nullptr;

    ~Statements() {
        for (sqlite3_stmt* s : {beginWrite, commit, rollback, savepoint, release, rollbackTo,
                                exists, insert, raiseBest, setName, setMark, everyone})
            sqlite3_finalize(s);
    }
};

namespace {

// One answer of one statement on `db`: its first column as text, or nothing.
std::optional<std::string> firstText(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    std::optional<std::string> out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        out = columnText(st, 0);
    sqlite3_finalize(st);
    return out;
}

// SQLite's report of damage, on one line of the log: "*** in database main ***" and the first
// fault under it.
std::string oneLine(std::string text) {
    const std::string header = "*** in database main ***\n";
    if (text.rfind(header, 0) == 0) text.erase(0, header.size());
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

bool prepares(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    const bool ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK;
    sqlite3_finalize(st);
    return ok;
}

// Looks at an existing file without the right to write to it: whose it is, whether its table is
// ours, and whether SQLite finds every page whole. A file refused here keeps every byte it had;
// the open for writing comes only after. Empty `why` when the file may be taken.
void inspect(const std::string& path, std::string& why) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return;
    }
    sqlite3_busy_timeout(db, kBusyWaitMs);
    const auto version = firstText(db, "PRAGMA user_version");
    const auto tables = firstText(db, "SELECT COUNT(*) FROM sqlite_schema");
    if (!version || !tables) {
        why = std::string("cannot read the file: ") + sqlite3_errmsg(db);
    } else if (*version == "0") {
        if (*tables != "0") why = "the file is a database of something else";
    } else if (*version != "1" && *version != std::to_string(kSchemaVersion)) {
        why = "the file holds data of another kind or version (user_version " + *version + ")";
    } else if (!prepares(db, *version == "1" ? kVersion1Columns : kVersion2Columns)) {
        why = "the file's table of players is not this server's";
    } else if (const auto check = firstText(db, "PRAGMA quick_check(1)"); check != "ok") {
        why = "the file is damaged (" + oneLine(check ? *check : sqlite3_errmsg(db)) + ")";
    }
    sqlite3_close(db);
}

// Bytes in the file at `path`; -1 when there is none.
long fileSize(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    const long size = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    std::fclose(f);
    return size;
}

bool fileExists(const std::string& path) { return fileSize(path) >= 0; }

}  // namespace

std::unique_ptr<SqliteScoreStore> SqliteScoreStore::open(const std::string& path, IdSource& ids,
                                                         std::string& why) {
    why.clear();
    if (path != ":memory:" && fileExists(path)) {
        const bool hadLog = fileExists(path + "-wal") || fileExists(path + "-shm");
        inspect(path, why);
        // Looking at a file in WAL mode leaves an empty log and its index beside it; a refused
        // file is left as it was found.
        if (!why.empty() && !hadLog && fileSize(path + "-wal") == 0) {
            std::remove((path + "-wal").c_str());
            std::remove((path + "-shm").c_str());
        }
    }
    if (!why.empty()) return nullptr;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<SqliteScoreStore> store(new SqliteScoreStore(db, ids));
    store->path_ = path;
    if (!store->prepare(why) || !store->loadStandings(why)) return nullptr;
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
    if (found != 0 && found != 1 && found != kSchemaVersion) {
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
    // disk before it returns. The exclusive lock, taken at the first read below and held until
    // the store closes, keeps the file and the standings in memory the same.
    if (!exec("PRAGMA locking_mode = EXCLUSIVE") || !exec("PRAGMA journal_mode = WAL") ||
        !exec("PRAGMA synchronous = FULL") || !exec(kCachePages))
        return false;
    if (found == 1 && !exec(kFromVersion1)) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        why = "cannot bring the file up to this version: " + why;
        return false;
    }
    if (found != kSchemaVersion && !exec(kSchema)) return false;  // ours already: nothing to write
    if (!exec(kWithoutRankingIndex)) return false;

    st_ = std::make_unique<Statements>();
    const std::string next = kNextArrival;
    const std::pair<sqlite3_stmt**, std::string> sql[] = {
        {&st_->beginWrite, "BEGIN IMMEDIATE"},
        {&st_->commit, "COMMIT"},
        {&st_->rollback, "ROLLBACK"},
        {&st_->savepoint, "SAVEPOINT one_write"},
        {&st_->release, "RELEASE one_write"},
        {&st_->rollbackTo, "ROLLBACK TO one_write"},
        {&st_->exists, "SELECT 1 FROM players WHERE id = ?1"},
        {&st_->insert,
         "INSERT INTO players(id, name, best, arrival) VALUES(?1, ?2, ?3, "
         "CASE WHEN ?3 IS NULL THEN NULL ELSE " +
             next + " END) RETURNING arrival"},
        {&st_->raiseBest, "UPDATE players SET best = ?2, replay = 0, arrival = " + next +
                              " WHERE id = ?1 AND (best IS NULL OR best < ?2) RETURNING arrival"},
        {&st_->setName, "UPDATE players SET name = ?2 WHERE id = ?1"},
        {&st_->setMark, "UPDATE players SET replay = CASE replay WHEN 1 THEN 1 ELSE ?3 END "
                        "WHERE id = ?1 AND best = ?2"},
        {&st_->everyone, "SELECT id, name, best, arrival, replay FROM players"},
    };
    for (const auto& [slot, text] : sql)
        if (sqlite3_prepare_v3(db_, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, slot, nullptr) !=
            SQLITE_OK)
            return fail("cannot prepare a statement");
    return true;
}

void SqliteScoreStore::report(const char* what) const {
    // SQLite's messages name tables and columns, never the values bound to them.
    logLine(LogLevel::Error, std::string("storage: ") + what + ": " + sqlite3_errmsg(db_));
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

bool SqliteScoreStore::loadStandings(std::string& why) {
    std::vector<StoredPlayer> players;
    Use use(st_->everyone);
    int rc;
    while ((rc = use.step()) == SQLITE_ROW) {
        StoredPlayer& p = players.emplace_back();
        p.id = sqlite3_column_int(use.st, 0);
        p.name = columnText(use.st, 1);
        if (sqlite3_column_type(use.st, 2) != SQLITE_NULL) {
            p.best = sqlite3_column_int(use.st, 2);
            p.arrival = sqlite3_column_int64(use.st, 3);
            const int mark = sqlite3_column_int(use.st, 4);
            p.mark = mark == 1   ? ReplayMark::Verified
                     : mark == 2 ? ReplayMark::Disputed
                                 : ReplayMark::None;
        }
    }
    if (rc != SQLITE_DONE) {
        why = std::string("cannot read the ranking: ") + sqlite3_errmsg(db_);
        return false;
    }
    standings_.load(std::move(players));
    return true;
}

bool SqliteScoreStore::insertNew(Write& w) {
    for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
        const PlayerId id = drawPlayerId(ids_);
        Use use(st_->insert);
        sqlite3_bind_int(use.st, 1, id);
        sqlite3_bind_text(use.st, 2, w.name ? w.name->data() : "",
                          w.name ? int(w.name->size()) : 0, SQLITE_TRANSIENT);
        if (w.score)
            sqlite3_bind_int(use.st, 3, *w.score);
        else
            sqlite3_bind_null(use.st, 3);
        const int rc = use.step();
        if (rc == SQLITE_ROW) {
            w.result = id;
            w.created = true;
            if (w.score) w.arrival = sqlite3_column_int64(use.st, 0);
            return true;
        }
        if (rc != SQLITE_CONSTRAINT_PRIMARYKEY) {
            report("cannot add a player");
            return false;
        }
    }
    logLine(LogLevel::Error, "storage: no free id after " + std::to_string(kIdAttempts) + " draws");
    return false;
}

bool SqliteScoreStore::apply(Write& w) {
    if (!exists(w.id)) return insertNew(w);
    if (w.score) {
        Use use(st_->raiseBest);
        sqlite3_bind_int(use.st, 1, w.id);
        sqlite3_bind_int(use.st, 2, *w.score);
        const int rc = use.step();
        if (rc == SQLITE_ROW) {
            w.arrival = sqlite3_column_int64(use.st, 0);
        } else if (rc != SQLITE_DONE) {  // done at once: the stored best stays
            report("cannot store a score");
            return false;
        }
    } else {
        Use use(st_->setName);
        sqlite3_bind_int(use.st, 1, w.id);
        sqlite3_bind_text(use.st, 2, w.name->data(), int(w.name->size()), SQLITE_TRANSIENT);
        if (use.step() != SQLITE_DONE) {
            report("cannot store a name");
            return false;
        }
    }
    w.result = w.id;
    return true;
}

void SqliteScoreStore::commitBatch(const std::vector<Write*>& batch) {
    std::lock_guard lock(dbMutex_);
    Transaction txn(st_->beginWrite, st_->commit, st_->rollback);
    if (!txn.open()) {
        report("cannot start a write");
        return;
    }
    // Each write in a savepoint of its own: one that fails leaves the others in the batch.
    for (Write* w : batch) {
        Use(st_->savepoint).step();
        if (!apply(*w)) {
            w->result.reset();
            w->arrival.reset();
            Use(st_->rollbackTo).step();
        }
        Use(st_->release).step();
        // A full disk or an I/O error can end the whole transaction under us: then nothing of
        // this batch is written, and nothing more may run outside it.
        if (sqlite3_get_autocommit(db_)) {
            report("a write ended the batch");
            for (Write* each : batch) each->result.reset();
            return;
        }
    }
    if (!txn.commit()) {
        report("cannot commit");
        for (Write* w : batch) w->result.reset();
        return;
    }
    for (const Write* w : batch) {
        if (!w->result) continue;
        if (w->created)
            standings_.setPlayer(*w->result, w->name ? *w->name : std::string(), w->score,
                                 w->arrival);
        else if (w->name)
            standings_.setName(*w->result, *w->name);
        else if (w->arrival)
            standings_.setBest(*w->result, *w->score, *w->arrival);
    }
}

std::optional<PlayerId> SqliteScoreStore::write(Write& w) {
    std::unique_lock lock(queueMutex_);
    queue_.push_back(&w);
    // The first writer to find no batch being committed commits everything queued so far, its
    // own write included; the others wait for it and find their own write done.
    while (!w.done) {
        if (committing_) {
            written_.wait(lock);
            continue;
        }
        committing_ = true;
        std::vector<Write*> batch;
        batch.swap(queue_);
        lock.unlock();
        commitBatch(batch);
        lock.lock();
        for (Write* each : batch) each->done = true;
        committing_ = false;
        written_.notify_all();
    }
    return w.result;
}

std::optional<PlayerId> SqliteScoreStore::submitScore(PlayerId id, int32_t score) {
    if (score < 0) return std::nullopt;
    if (standings_.keepsBest(id, score)) return id;
    Write w;
    w.id = id;
    w.score = score;
    return write(w);
}

std::optional<PlayerId> SqliteScoreStore::rename(PlayerId id, const std::string& name) {
    if (standings_.hasName(id, name)) return id;
    Write w;
    w.id = id;
    w.name = &name;
    return write(w);
}

std::optional<RankingPage> SqliteScoreStore::rankingFor(PlayerId id, size_t topCount) {
    return standings_.page(id, topCount);
}

std::optional<int64_t> SqliteScoreStore::playerCount() { return standings_.rankedPlayers(); }

std::optional<bool> SqliteScoreStore::markReplay(PlayerId id, int32_t best, ReplayMark mark) {
    // Under the connection's lock, as a batch holds it: no new best lands between the file and
    // the standings.
    std::lock_guard lock(dbMutex_);
    Use use(st_->setMark);
    sqlite3_bind_int(use.st, 1, id);
    sqlite3_bind_int(use.st, 2, best);
    sqlite3_bind_int(use.st, 3, static_cast<int>(mark));
    if (use.step() != SQLITE_DONE) {
        report("cannot mark a replay");
        return std::nullopt;
    }
    if (sqlite3_changes(db_) == 0) return false;
    return standings_.setMark(id, best, mark);
}

std::optional<RankingPage> SqliteScoreStore::publicRanking(size_t topCount, PublicBests shown) {
    return standings_.publicPage(topCount, shown);
}

}  // namespace zabolin::server

namespace zabolin::server {

bool SqliteScoreStore::backupTo(const std::string& path, bool overwrite, std::string& why) {
    BackupFile file(path);
    if (file.path().empty()) {
        why = file.why();
        return false;
    }
    {
        // Between batches: the copy holds every score answered before it began.
        std::lock_guard lock(dbMutex_);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, "VACUUM INTO ?1", -1, &st, nullptr) != SQLITE_OK) {
            why = std::string("cannot copy the ranking: ") + sqlite3_errmsg(db_);
            return false;
        }
        sqlite3_bind_text(st, 1, file.path().c_str(), -1, SQLITE_TRANSIENT);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) {
            why = std::string("cannot copy the ranking: ") + sqlite3_errmsg(db_);
            return false;
        }
    }
    return file.place(overwrite, why);
}

std::optional<bool> SqliteScoreStore::removePlayer(PlayerId id) {
    std::lock_guard lock(dbMutex_);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "DELETE FROM players WHERE id = ?1", -1, &st, nullptr) !=
        SQLITE_OK) {
        report("cannot remove a player");
        return std::nullopt;
    }
    sqlite3_bind_int(st, 1, id);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        report("cannot remove a player");
        return std::nullopt;
    }
    if (sqlite3_changes(db_) == 0) return false;
    standings_.removePlayer(id);
    return true;
}

bool SqliteScoreStore::restoreFrom(const std::string& path, std::string& why) {
    const auto players = readRankingFile(path, why);
    return players && replaceAll(*players, why);
}

bool SqliteScoreStore::replaceAll(const std::vector<StoredPlayer>& players, std::string& why) {
    Standings fresh;
    std::lock_guard lock(dbMutex_);
    Transaction txn(st_->beginWrite, st_->commit, st_->rollback);
    sqlite3_stmt* insert = nullptr;
    auto fail = [&](const char* what) {
        why = std::string(what) + ": " + sqlite3_errmsg(db_);
        sqlite3_finalize(insert);
        return false;
    };
    if (!txn.open()) return fail("cannot start a write");
    if (sqlite3_exec(db_, "DELETE FROM players", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("cannot empty the ranking");
    if (sqlite3_prepare_v2(db_,
                           "INSERT INTO players(id, name, best, arrival, replay) "
                           "VALUES(?1, ?2, ?3, ?4, ?5)",
                           -1, &insert, nullptr) != SQLITE_OK)
        return fail("cannot prepare a statement");
    for (const StoredPlayer& p : players) {
        sqlite3_bind_int(insert, 1, p.id);
        sqlite3_bind_text(insert, 2, p.name.data(), int(p.name.size()), SQLITE_STATIC);
        if (p.best) sqlite3_bind_int(insert, 3, *p.best);
        else sqlite3_bind_null(insert, 3);
        if (p.arrival) sqlite3_bind_int64(insert, 4, *p.arrival);
        else sqlite3_bind_null(insert, 4);
        sqlite3_bind_int(insert, 5, p.best ? int(p.mark) : 0);
        // The table's checks stand for the backup's: a player out of range fails the restore.
        if (sqlite3_step(insert) != SQLITE_DONE) return fail("the backup holds a bad player");
        sqlite3_reset(insert);
    }
    fresh.load(players);
    sqlite3_finalize(insert);
    insert = nullptr;
    if (!txn.commit()) return fail("cannot commit");
    standings_.swap(fresh);
    return true;
}

bool SqliteScoreStore::writeFile(const std::string& path, const std::vector<StoredPlayer>& players,
                                 IdSource& ids, std::string& why) {
    auto file = open(path, ids, why);
    return file && file->replaceAll(players, why);
}

std::optional<StoreStats> SqliteScoreStore::stats() {
    StoreStats s;
    s.kind = "sqlite";
    s.where = path_;
    s.rankedPlayers = standings_.rankedPlayers();
    s.players = standings_.players();
    int64_t bytes = 0;
    for (const std::string& file : {path_, path_ + "-wal"}) {
        struct stat info {};
        if (::stat(file.c_str(), &info) == 0) bytes += info.st_size;
    }
    s.fileBytes = bytes;
    return s;
}

}  // namespace zabolin::server
