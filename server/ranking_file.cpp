/*
 * Reads the players out of a SQLite ranking file, and puts a finished backup under its target name
 * in one step. Reading is all or nothing: an error yields no list and a reason in `why`. A
 * BackupFile reserves a temporary file beside the target, place syncs it and moves it to the
 * target name, and the destructor removes it if it was never placed.
 */
#include "server/ranking_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace zabolin::server {
namespace {

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

bool syncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

std::optional<std::vector<StoredPlayer>> readRankingFile(const std::string& path,
                                                         std::string& why) {
    if (!std::filesystem::is_regular_file(path)) {
        why = "no file " + path;
        return std::nullopt;
    }
    sqlite3* db = nullptr;
    auto fail = [&](const std::string& what) -> std::optional<std::vector<StoredPlayer>> {
        // The message belongs to the connection, so it is copied before the close; a failed open
        // needs that close too.
        why = what + (db ? std::string(": ") + sqlite3_errmsg(db) : std::string());
        sqlite3_close(db);
        return std::nullopt;
    };
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return fail("cannot open " + path);
    sqlite3_stmt* st = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    if (version != 1 && version != 2) {
        why = path + " is not a ranking file of this server";
        sqlite3_close(db);
        return std::nullopt;
    }
    // The first version has no replay marks: every best in it is unchecked.
    const char* sql = version == 1 ? "SELECT id, name, best, arrival, 0 FROM players"
                                   : "SELECT id, name, best, arrival, replay FROM players";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return fail("cannot read the ranking in " + path);
    std::vector<StoredPlayer> players;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        StoredPlayer p;
        p.id = sqlite3_column_int(st, 0);
        const auto* name = sqlite3_column_text(st, 1);
        if (name)
            p.name.assign(reinterpret_cast<const char*>(name),
                          static_cast<size_t>(sqlite3_column_bytes(st, 1)));
        // A player without a best keeps the default best and arrival, rather than the 0 that
        // SQLite returns for NULL.
        if (sqlite3_column_type(st, 2) != SQLITE_NULL) {
            p.best = sqlite3_column_int(st, 2);
            p.arrival = sqlite3_column_int64(st, 3);
        }
        const int mark = sqlite3_column_int(st, 4);
        p.mark = mark == 1 ? ReplayMark::Verified : mark == 2 ? ReplayMark::Disputed : ReplayMark::None;
        players.push_back(std::move(p));
    }
    sqlite3_finalize(st);
    // Anything but SQLITE_DONE means the rows stopped early, so the partial list is dropped
    // instead of passing for the whole ranking.
    if (rc != SQLITE_DONE) return fail("cannot read the ranking in " + path);
    sqlite3_close(db);
    return players;
}

BackupFile::BackupFile(std::string target) : target_(std::move(target)) {
    std::string pattern = target_ + ".partial-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        why_ = systemError("cannot write beside " + target_);
        return;
    }
    ::close(fd);
    // mkostemp has replaced the X's in place, so this is the real name. On failure temp_ stays
    // empty and the destructor has nothing to remove.
    temp_ = pattern;
}

BackupFile::~BackupFile() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool BackupFile::place(bool overwrite, std::string& why) {
    // The contents must reach the disk before the name does, or a crash could leave the target
    // name on an incomplete file.
    if (!syncPath(temp_, O_RDONLY)) {
        why = systemError("cannot sync " + temp_);
        return false;
    }
    // A link fails on an existing name, where a check before a rename could race another writer.
    const bool placed = overwrite ? ::rename(temp_.c_str(), target_.c_str()) == 0
                                  : ::link(temp_.c_str(), target_.c_str()) == 0;
    if (!placed) {
        why = errno == EEXIST ? target_ + " exists already (--force replaces it)"
                              : systemError("cannot write " + target_);
        return false;
    }
    // link leaves the file under both names, while rename has already used up the temporary one.
    // Clearing temp_ then tells the destructor that nothing is left to remove.
    if (!overwrite) ::unlink(temp_.c_str());
    temp_.clear();
    const std::string dir = std::filesystem::path(target_).parent_path().string();
    // The new name is an entry in the directory, which needs its own sync to survive a crash. A
    // bare file name has an empty parent, hence ".". The backup is already in place, so the result
    // does not change the answer.
    syncPath(dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY);
    return true;
}

}  // namespace zabolin::server
