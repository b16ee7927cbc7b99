#include "engine/settings_store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/log.h"

namespace zb {
namespace {
bool exists(const std::string& p) {
    struct stat st;
    // Any stat failure counts as absent, including a directory that may not be searched.
    return ::stat(p.c_str(), &st) == 0;
}

// Only these mean the file itself is bad; every other failure (busy, locked, full, I/O,
// read-only, permissions) is about the moment or the machine, and the file is left alone.
bool isDamage(int rc) {
    // The low byte of an extended code is its primary code: 779 & 0xff is 11, SQLITE_CORRUPT.
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string text(sqlite3_stmt* st, int column) {
    const unsigned char* t = sqlite3_column_text(st, column);
    // SQL NULL becomes an empty string. The text is copied because SQLite's pointer does not
    // outlive the next step.
    return t ? reinterpret_cast<const char*>(t) : "";
}

// One prepared statement, finalised on every path.
struct Statement {
    sqlite3_stmt* st = nullptr;
    int rc = SQLITE_OK;  // of the last call
    bool prepared = false;
    Statement(sqlite3* db, const char* sql) {
        rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        // Kept apart from rc, which step() overwrites. If preparing fails, rc keeps that error and
        // st stays null, which sqlite3_finalize accepts.
        prepared = rc == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(st); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return prepared; }
    int step() { return rc = sqlite3_step(st); }
};

constexpr size_t kShownValueLength = 40;  // characters of a bad value quoted in the log

// The file's name as an SQLite "file:" address: with an empty authority before an absolute path
// (so "//x" stays a path), and the characters an address gives a meaning to escaped.
std::string fileAddress(const std::string& path) {
    std::string address = path.rfind('/', 0) == 0 ? "file://" : "file:";
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            address += escaped;
        } else {
            address += c;
        }
    }
    return address;
}
}  // namespace

SettingsStore::~SettingsStore() {
    close();
}

// Forgets the values but leaves path_, movedAside_ and problem_ readable; open() resets those.
void SettingsStore::close() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    cache_.clear();
    reportedBadValues_.clear();
    transactionDepth_ = 0;
}

bool SettingsStore::connect() {
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        ZB_LOGW("cannot open the settings store %s: %s", path_.c_str(),
                db_ ? sqlite3_errmsg(db_) : "out of memory");
        // SQLite can return a handle even when opening fails, to carry the error message, and it
        // still has to be closed. Closing null does nothing.
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    sqlite3_extended_result_codes(db_, 1);
    // The wait belongs to the connection, so a later setBusyWait() takes effect at the next
    // connect().
    sqlite3_busy_timeout(db_, busyWaitMs_);
    return true;
}

bool SettingsStore::execute(const char* sql, std::string& why) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
    why = err ? err : sqlite3_errmsg(db_);
    // sqlite3_exec allocates its message, so it is copied into `why` before being freed.
    sqlite3_free(err);
    return false;
}

bool SettingsStore::loadAll(std::string& why) {
    Statement st(db_, "SELECT key, value FROM settings");
    if (!st.ok()) {
        // A store that has never been written has no table yet: nothing to read.
        if (sqlite3_errcode(db_) == SQLITE_ERROR &&
            std::strstr(sqlite3_errmsg(db_), "no such table")) {
            cache_.clear();
            return true;
        }
        why = sqlite3_errmsg(db_);
        return false;
    }
    // Rows go into a local map that replaces cache_ only after SQLITE_DONE, so a read that fails
    // halfway leaves the earlier values whole.
    std::map<std::string, std::string> read;
    while (st.step() == SQLITE_ROW) read[text(st.st, 0)] = text(st.st, 1);
    if (st.rc != SQLITE_DONE) {
        why = sqlite3_errmsg(db_);
        return false;
    }
    cache_ = std::move(read);
    return true;
}

// Everything here only reads, so it also works on a file that cannot be written.
SettingsStore::Verdict SettingsStore::check(std::string& why) {
    {
        // The full check, not quick_check: only it sees a row that the key's index has lost,
        // after which writes go past the row they replace. The store is a few rows; it is cheap.
        Statement st(db_, "PRAGMA integrity_check");
        if (st.ok()) st.step();
        // This one test covers both failures, since rc holds the prepare error when no step was
        // made.
        if (st.rc != SQLITE_ROW) {
            why = sqlite3_errmsg(db_);
            return isDamage(sqlite3_extended_errcode(db_)) ? Verdict::Damaged : Verdict::Unwritable;
        }
        // A sound file gives the single row "ok"; otherwise the rows describe problems, and the
        // first one serves as the reason.
        if (text(st.st, 0) != "ok") {
            why = "malformed: " + text(st.st, 0);
            for (char& ch : why)
                if (ch == '\n') ch = ' ';  // the log has one line per event
            return Verdict::Damaged;
        }
    }
    {
        // The layout: if a "settings" table is there, it has the two columns we write.
        Statement st(db_, "SELECT name FROM pragma_table_info('settings')");
        std::set<std::string> columns;
        while (st.ok() && st.step() == SQLITE_ROW) columns.insert(text(st.st, 0));
        if (st.rc != SQLITE_DONE) {
            why = sqlite3_errmsg(db_);
            return isDamage(sqlite3_extended_errcode(db_)) ? Verdict::Damaged : Verdict::Unwritable;
        }
        // No columns means no table yet, which is fine for a new store. Extra columns are accepted
        // too.
        if (!columns.empty() && (!columns.count("key") || !columns.count("value"))) {
            why = "not laid out as a settings store";
            return Verdict::Damaged;
        }
    }
    if (!loadAll(why))
        return isDamage(sqlite3_extended_errcode(db_)) ? Verdict::Damaged : Verdict::Unwritable;
    return Verdict::Good;
}

SettingsStore::Verdict SettingsStore::prepareForWriting(std::string& why) {
    // SQLite may open a write-protected file read-only although writing was asked for, so a
    // successful connect() proves nothing about writing. access() only adds the system's reason to
    // the message.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        why = std::string("it is read-only") +
              (::access(path_.c_str(), W_OK) != 0 ? std::string(": ") + std::strerror(errno) : "");
        return Verdict::Unwritable;
    }
    // Runs after check() has passed, since these statements may change the file. The first failure
    // ends the loop.
    for (const char* sql :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
          "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT "
          "NULL)"}) {
        if (!execute(sql, why))
            return isDamage(sqlite3_extended_errcode(db_)) ? Verdict::Damaged : Verdict::Unwritable;
    }
    return Verdict::Good;
}

// Needs the connection closed first, as open() does, so that SQLite is not using the files while
// they are renamed.
bool SettingsStore::moveAside() {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string target = path_ + ".damaged-" + stamp;
    // rename() replaces an existing target silently, so a second file moved in the same second
    // gets "-2", the next "-3".
    for (int n = 2; exists(target); ++n)
        target = path_ + ".damaged-" + stamp + "-" + std::to_string(n);
    if (std::rename(path_.c_str(), target.c_str()) != 0) {
        ZB_LOGE("cannot move the damaged settings store aside: %s", std::strerror(errno));
        return false;
    }
    // The journal files belong to the damaged file; keep them with it.
    for (const char* suffix : {"-wal", "-shm"}) {
        // Left under the old name, a journal would lie beside the fresh store as if it were its
        // own. With the new name plus suffix, SQLite can still match it to the damaged file.
        const std::string side = path_ + suffix;
        if (exists(side)) std::rename(side.c_str(), (target + suffix).c_str());
    }
    movedAside_ = target;
    return true;
}

void SettingsStore::reportUnsaved(const std::string& why) {
    if (!problem_.empty()) return;  // the player is told once
    problem_ = path_ + ": " + why;
    ZB_LOGE(
        "the settings store %s cannot be written (%s); this run's changes are kept in memory "
        "only",
        path_.c_str(), why.c_str());
}

// Unlike close(), this keeps cache_, so the values read so far and later changes stay available to
// the getters.
void SettingsStore::runInMemory(const std::string& why) {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    transactionDepth_ = 0;
    reportUnsaved(why);
}

// A store that cannot be used for writing can often still be read. On a full disk, or in a
// folder nobody may write, the shared-memory file that SQLite's journal mode needs cannot be
// made, so the ordinary connection cannot even read. Read without it instead. With an empty
// journal (or none) the main file holds everything: read it as a fixed file, which takes no lock
// and needs nothing beside it. A journal that a crash left full is read with its index kept in
// this process's memory (exclusive locking); failing that, the main file alone is the best there
// is. No way writes a byte (queries only, no checkpoint when it closes), and nothing read here is
// ever judged damaged: the file stays exactly as it is.
bool SettingsStore::readWithoutWriting(std::string& why) {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    struct Way {
        std::string uri;
        int flags;
        const char* first;  // run before the first read
    };
    const Way fixed{fileAddress(path_) + "?immutable=1", SQLITE_OPEN_READONLY,
                    "PRAGMA query_only=1"};
    const Way withJournal{fileAddress(path_), SQLITE_OPEN_READWRITE,
                          "PRAGMA locking_mode=EXCLUSIVE; PRAGMA query_only=1"};
    struct stat journal;
    const bool journalHolds =
        ::stat((path_ + "-wal").c_str(), &journal) == 0 && journal.st_size > 0;
    const std::vector<Way> ways =
        journalHolds ? std::vector<Way>{withJournal, fixed} : std::vector<Way>{fixed};
    for (const Way& way : ways) {
        std::string ignored;
        bool read = sqlite3_open_v2(way.uri.c_str(), &db_, way.flags | SQLITE_OPEN_URI, nullptr) ==
                    SQLITE_OK;
        if (read) {
            sqlite3_busy_timeout(db_, busyWaitMs_);
            read = sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1,
                                     static_cast<int*>(nullptr)) == SQLITE_OK &&
                   execute(way.first, ignored) && loadAll(ignored);
        }
        sqlite3_close(db_);
        db_ = nullptr;
        if (read) return true;
    }
    why += "; nor can it be read, so this run starts from the defaults";
    return false;
}

bool SettingsStore::open(const std::string& path) {
    close();
    path_ = path;
    movedAside_.clear();
    problem_.clear();
    const bool existed = exists(path_);
    if (!connect()) {
        if (!existed) return false;  // no file and none can be made
        std::string why = "it cannot be opened";
        readWithoutWriting(why);
        runInMemory(why);
        return true;
    }
    std::string why;
    Verdict v = check(why);
    if (v == Verdict::Unwritable) {
        readWithoutWriting(why);
        runInMemory(why);
        return true;
    }
    if (v == Verdict::Good) v = prepareForWriting(why);
    if (v == Verdict::Damaged) {
        sqlite3_close(db_);
        db_ = nullptr;
        cache_.clear();
        if (!moveAside()) {
            runInMemory("it is damaged (" + why + ") and cannot be moved aside");
            return true;
        }
        ZB_LOGW("the settings store %s was damaged (%s); kept as %s, starting a fresh one",
                path_.c_str(), why.c_str(), movedAside_.c_str());
        if (!connect()) return false;
        v = check(why);
        if (v == Verdict::Good) v = prepareForWriting(why);
    }
    if (v != Verdict::Good) runInMemory(why);
    return true;
}

std::optional<std::string> SettingsStore::raw(const std::string& key) const {
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    return std::nullopt;
}

bool SettingsStore::write(const std::string& key, const std::string& value) {
    // Memory always takes the value, so the screens agree with what the player did even when
    // the file cannot.
    cache_[key] = value;
    if (!db_) {
        reportUnsaved(problem_.empty() ? "it is not open" : problem_);
        if (transactionDepth_ > 0) transactionFailed_ = true;
        return false;
    }
    // The transaction will be rolled back anyway, so later writes go to memory only.
    if (transactionDepth_ > 0 && transactionFailed_) return false;
    Statement st(db_,
                 "INSERT INTO settings(key, value) VALUES(?1, ?2) "
                 "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    bool ok = st.ok();
    // Each step runs only if the one before succeeded, so the message read below belongs to the
    // first failure.
    ok = ok && sqlite3_bind_text(st.st, 1, key.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK;
    ok = ok && sqlite3_bind_text(st.st, 2, value.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK;
    ok = ok && st.step() == SQLITE_DONE;
    if (ok) return true;
    const std::string why = sqlite3_errmsg(db_);
    if (transactionDepth_ > 0) {
        // The connection has to stay open here, because transaction() still has to roll back on
        // it.
        transactionFailed_ = true;
        transactionWhy_ = why;
    } else {
        runInMemory(why);
    }
    return false;
}

// The body runs exactly once on every path, even when nothing can be saved, so memory shows its
// changes either way. Only the return value tells whether they reached the file.
bool SettingsStore::transaction(const std::function<void(SettingsStore&)>& body) {
    if (transactionDepth_ > 0) {
        body(*this);
        // A nested call cannot commit by itself: true means only that no write has failed so far.
        return !transactionFailed_;
    }
    if (!db_) {
        body(*this);
        return false;
    }
    std::string why;
    // IMMEDIATE takes the write lock now, so what is read below stays true until the commit.
    if (!execute("BEGIN IMMEDIATE", why)) {
        runInMemory(why);
        body(*this);
        return false;
    }
    // If this run started with a score of 500 stored and another copy has since saved 900, the
    // body compares against 900 and does not overwrite it with, say, 700.
    if (!loadAll(why)) {
        execute("ROLLBACK", why);
        runInMemory(why);
        body(*this);
        return false;
    }
    transactionDepth_ = 1;
    transactionFailed_ = false;
    body(*this);
    transactionDepth_ = 0;
    if (!transactionFailed_ && execute("COMMIT", why)) return true;
    // `why` holds the COMMIT error unless a write failed earlier; then COMMIT was skipped and the
    // write's own message is used.
    if (transactionFailed_) why = transactionWhy_;
    std::string ignored;
    // A rollback error goes to a separate string so that it cannot replace the real reason. cache_
    // is not rolled back and keeps the body's values.
    execute("ROLLBACK", ignored);
    transactionFailed_ = false;
    runInMemory(why);
    return false;
}

int32_t SettingsStore::getInt(const std::string& key, int32_t fallback) const {
    auto v = raw(key);
    if (!v) return fallback;
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(v->c_str(), &end, 10);
    // The tests reject, in order, a number too big for long long, text with no digits, trailing
    // characters as in "12x", and values such as 3000000000 that do not fit 32 bits.
    if (errno != 0 || end == v->c_str() || *end != '\0' || n < INT32_MIN || n > INT32_MAX) {
        // insert() reports true only for a key not seen before, so a getter called every frame
        // logs a bad value once until close().
        if (reportedBadValues_.insert(key).second)
            ZB_LOGW("settings store: \"%s\" holds \"%s\", not a 32-bit integer; it reads as %d",
                    key.c_str(), v->substr(0, kShownValueLength).c_str(), fallback);
        return fallback;
    }
    return static_cast<int32_t>(n);
}

bool SettingsStore::setInt(const std::string& key, int32_t value) {
    // Integers are stored as decimal text, so getString() can read them as well.
    return write(key, std::to_string(value));
}

std::string SettingsStore::getString(const std::string& key, const std::string& fallback) const {
    return raw(key).value_or(fallback);
}

bool SettingsStore::setString(const std::string& key, const std::string& value) {
    return write(key, value);
}

bool SettingsStore::has(const std::string& key) const {
    // True even for a value that getInt() would reject.
    return raw(key).has_value();
}

void SettingsStore::flush() {
    // A passive checkpoint does not wait for other readers or writers; it copies what it can now
    // and leaves the rest in the journal.
    if (db_) sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

}  // namespace zb
