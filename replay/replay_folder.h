// The recordings kept beside the settings: <data>/replays/game-NNNNNNNN.zbr for the last ten
// finished games (numbered in the order they were played; older ones are removed) and
// best.zbr for the best game. Every file is written whole to a temporary file in the same
// folder, synced, and then renamed into place, so a crash leaves the old file or the new one,
// never a torn one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zabolin {

inline constexpr int kKeptReplays = 10;
inline constexpr const char* kReplayFolderName = "replays";
inline constexpr const char* kBestReplayName = "best.zbr";

// Writes `bytes` to `path` through a synced temporary file and a rename. False with `error`.
bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string& error);

class ReplayFolder {
  public:
    // `dir` is the replays folder itself; it is made when the first file is saved.
    explicit ReplayFolder(std::string dir) : dir_(std::move(dir)) {}
    const std::string& dir() const { return dir_; }
    std::string bestPath() const { return dir_ + "/" + kBestReplayName; }

    // Keeps a finished game under the next number and removes all but the last ten.
    // Returns the file's path, or nothing with `error`.
    std::optional<std::string> saveGame(const std::string& bytes, std::string& error);
    bool saveBest(const std::string& bytes, std::string& error);
    // The score best.zbr reached, when it is there and reads as a replay.
    std::optional<int32_t> bestScore() const;
    // The kept games' paths, oldest first.
    std::vector<std::string> games() const;

  private:
    bool ensureDir(std::string& error) const;
    std::string dir_;
};

}  // namespace zabolin
