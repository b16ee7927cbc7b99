#include "engine/settings_store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/log.h"

namespace zb {
namespace {
bool exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
    ZB_LOGW("settings store: %s (%s)", err ? err : "?", sql);
    sqlite3_free(err);
    return false;
}

bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}
}  // namespace

SettingsStore::~SettingsStore() {
    close();
}

void SettingsStore::close() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    cache_.clear();
}

bool SettingsStore::openFresh() {
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        ZB_LOGE("cannot open the settings store %s: %s", path_.c_str(),
                db_ ? sqlite3_errmsg(db_) : "out of memory");
        close();
        return false;
    }
    sqlite3_busy_timeout(db_, 2000);
    return true;
}

bool SettingsStore::verify() {
    // Every statement here touches the file, so a file that is not a database, or a damaged
    // one, fails here rather than at some later read.
    if (!exec(db_, "PRAGMA journal_mode=WAL")) return false;
    if (!exec(db_, "PRAGMA synchronous=FULL")) return false;
    if (!exec(db_,
              "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT "
              "NULL)"))
        return false;
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK;
    if (ok) {
        ok = sqlite3_step(st) == SQLITE_ROW;
        const unsigned char* txt = ok ? sqlite3_column_text(st, 0) : nullptr;
        ok = ok && txt && std::strcmp(reinterpret_cast<const char*>(txt), "ok") == 0;
    }
    sqlite3_finalize(st);
    if (!ok) return false;
    st = nullptr;
    ok = sqlite3_prepare_v2(db_, "SELECT key, value FROM settings", -1, &st, nullptr) == SQLITE_OK;
    while (ok) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            ok = false;
            break;
        }
        const auto* k = sqlite3_column_text(st, 0);
        const auto* v = sqlite3_column_text(st, 1);
        if (k && v) cache_[reinterpret_cast<const char*>(k)] = reinterpret_cast<const char*>(v);
    }
    sqlite3_finalize(st);
    return ok;
}

bool SettingsStore::moveAside() {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string target = path_ + ".damaged-" + stamp;
    for (int n = 2; exists(target); ++n)
        target = path_ + ".damaged-" + stamp + "-" + std::to_string(n);
    if (std::rename(path_.c_str(), target.c_str()) != 0) {
        ZB_LOGE("cannot move the damaged settings store aside: %s", std::strerror(errno));
        return false;
    }
    // The journal files belong to the damaged file; keep them with it.
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string side = path_ + suffix;
        if (exists(side)) std::rename(side.c_str(), (target + suffix).c_str());
    }
    movedAside_ = target;
    ZB_LOGW("the settings store %s was damaged; kept as %s, starting a fresh one", path_.c_str(),
            target.c_str());
    return true;
}

bool SettingsStore::open(const std::string& path) {
    close();
    path_ = path;
    movedAside_.clear();
    if (!openFresh()) return false;
    if (verify()) return true;
    close();
    if (!exists(path_) || !moveAside()) return false;
    if (!openFresh()) return false;
    if (verify()) return true;
    ZB_LOGE("cannot start a fresh settings store at %s", path_.c_str());
    close();
    return false;
}

std::optional<std::string> SettingsStore::raw(const std::string& key) const {
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    return std::nullopt;
}

bool SettingsStore::write(const std::string& key, const std::string& value) {
    if (!db_) {
        ZB_LOGE("settings store is not open; \"%s\" not saved", key.c_str());
        return false;
    }
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db_,
                                 "INSERT INTO settings(key, value) VALUES(?1, ?2) "
                                 "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                 -1, &st, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK;
    ok = ok && sqlite3_bind_text(st, 2, value.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK;
    ok = ok && sqlite3_step(st) == SQLITE_DONE;
    if (!ok) ZB_LOGE("settings store: \"%s\" not saved: %s", key.c_str(), sqlite3_errmsg(db_));
    sqlite3_finalize(st);
    if (ok) cache_[key] = value;
    return ok;
}

int32_t SettingsStore::getInt(const std::string& key, int32_t fallback) const {
    auto v = raw(key);
    if (!v) return fallback;
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(v->c_str(), &end, 10);
    if (errno != 0 || end == v->c_str() || *end != '\0' || n < INT32_MIN || n > INT32_MAX)
        return fallback;
    return static_cast<int32_t>(n);
}

bool SettingsStore::setInt(const std::string& key, int32_t value) {
    return write(key, std::to_string(value));
}

std::string SettingsStore::getString(const std::string& key, const std::string& fallback) const {
    return raw(key).value_or(fallback);
}

bool SettingsStore::setString(const std::string& key, const std::string& value) {
    return write(key, value);
}

bool SettingsStore::has(const std::string& key) const {
    return raw(key).has_value();
}

void SettingsStore::flush() {
    if (db_) sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

}  // namespace zb
