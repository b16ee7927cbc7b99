// The key-value settings store: integer and text values by key, in an SQLite file in the
// writable directory. Every write is durable when the call returns (WAL, synchronous FULL), so
// nothing is lost if the process dies at any moment. A damaged file is moved aside under a
// timestamped name and a fresh store is started; the old file is never overwritten.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

struct sqlite3;

namespace zb {

class SettingsStore {
  public:
    SettingsStore() = default;
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Opens (or creates) the store at `path`. False only when no usable store can be had at
    // all (the directory is not writable); a damaged file is replaced, see above.
    bool open(const std::string& path);
    bool isOpen() const { return db_ != nullptr; }
    const std::string& path() const { return path_; }
    // Set when open() had to move a damaged file aside: where it went.
    const std::string& movedAside() const { return movedAside_; }

    int32_t getInt(const std::string& key, int32_t fallback = 0) const;
    bool setInt(const std::string& key, int32_t value);
    std::string getString(const std::string& key, const std::string& fallback = "") const;
    bool setString(const std::string& key, const std::string& value);
    bool has(const std::string& key) const;
    // Writes are already durable; this folds the journal into the main file.
    void flush();
    void close();

  private:
    bool openFresh();
    bool verify();
    bool moveAside();
    std::optional<std::string> raw(const std::string& key) const;
    bool write(const std::string& key, const std::string& value);

    sqlite3* db_ = nullptr;
    std::string path_;
    std::string movedAside_;
    // Values last read or written; the file stays the truth.
    mutable std::map<std::string, std::string> cache_;
};

}  // namespace zb
