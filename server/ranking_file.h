// Backup files of the ranking, for every store alike: a SQLite ranking file as the embedded store
// writes it, so a backup is also a store a server can be started on. Reading one back, and
// putting a finished backup in place so that no half-written file ever carries its name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/score_store.h"

namespace zabolin::server {

// Every player in the ranking file at `path`, opened read-only; nothing, with `why`, when it is
// not a ranking file this server wrote (of this version or the one before).
std::optional<std::vector<StoredPlayer>> readRankingFile(const std::string& path, std::string& why);

// A new file beside `target` (mode 0600, empty) to write the backup into; place() gives it the
// target's name once it is complete and on disk. Removed when it was never placed.
class BackupFile {
  public:
    explicit BackupFile(std::string target);
    ~BackupFile();
    BackupFile(const BackupFile&) = delete;
    BackupFile& operator=(const BackupFile&) = delete;

    // Empty, with why() saying so, when no file could be made there.
    const std::string& path() const { return temp_; }
    const std::string& why() const { return why_; }
    // Syncs the file and gives it its name; without `overwrite` an existing file there stays.
    bool place(bool overwrite, std::string& why);

  private:
    std::string target_;
    std::string temp_;
    std::string why_;
};

}  // namespace zabolin::server
