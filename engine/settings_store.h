// The key-value settings store: integer and text values by key, in an SQLite file in the
// writable directory. Every write is durable when the call returns (WAL, synchronous FULL), and a
// group of values written together (the three best scores) lands in one transaction: all of it
// or none, whatever moment the process dies at.
//
// Only a file that is really damaged (not a database, malformed, the wrong layout) is moved
// aside under a timestamped name and a fresh store started; the old file is never overwritten.
// A store that merely cannot be written now (locked by another process past a bounded wait, a
// full disk, an I/O error, a read-only file) is left untouched: the game runs on with the values
// it could read, keeps every later change in memory for the rest of the run, and says so once.
// Where it cannot even be opened as usual (no room, or no right, for the journal's shared-memory
// file), its values are read by ways that write nothing.
// Several copies of the game may share one file: a transaction reads what is stored now.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

struct sqlite3;

namespace zb {

class SettingsStore {
  public:
    SettingsStore() = default;
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Opens (or creates) the store at `path`. False only when there is no file and none can be
    // made (the directory is missing or not writable). A damaged file is replaced and a store
    // that cannot be written now is used read-only, from memory: see above.
    bool open(const std::string& path);
    bool isOpen() const { return db_ != nullptr; }
    const std::string& path() const { return path_; }
    // Set when open() had to move a damaged file aside: where it went.
    const std::string& movedAside() const { return movedAside_; }
    // False once a change could not be saved (or the store could not be opened for writing):
    // from then on changes live in memory only. `problem()` says where and why, in one line.
    bool saving() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }
    // How long a store locked by another process is waited for, per statement.
    void setBusyWait(int milliseconds) { busyWaitMs_ = milliseconds; }

    int32_t getInt(const std::string& key, int32_t fallback = 0) const;
    bool setInt(const std::string& key, int32_t value);
    std::string getString(const std::string& key, const std::string& fallback = "") const;
    bool setString(const std::string& key, const std::string& value);
    bool has(const std::string& key) const;

    // Runs `body` inside one write transaction: reads in it see what the file holds now (another
    // copy of the game may have written since this one started), and its writes are saved
    // together or not at all. True when they were saved. Nested calls join the outer one.
    bool transaction(const std::function<void(SettingsStore&)>& body);

    // Writes are already durable; this folds the journal into the main file.
    void flush();
    void close();

  private:
    enum class Verdict { Good, Damaged, Unwritable };
    bool connect();
    Verdict check(std::string& why);
    Verdict prepareForWriting(std::string& why);
    bool loadAll(std::string& why);
    bool readWithoutWriting(std::string& why);
    bool moveAside();
    void runInMemory(const std::string& why);
    void reportUnsaved(const std::string& why);
    std::optional<std::string> raw(const std::string& key) const;
    bool write(const std::string& key, const std::string& value);
    bool execute(const char* sql, std::string& why);

    sqlite3* db_ = nullptr;
    std::string path_;
    std::string movedAside_;
    std::string problem_;
    int busyWaitMs_ = 3000;
    int transactionDepth_ = 0;
    bool transactionFailed_ = false;
    std::string transactionWhy_;
    // The values as last read from the file or written by this run; reads come from here.
    mutable std::map<std::string, std::string> cache_;
    mutable std::set<std::string> reportedBadValues_;
};

}  // namespace zb
