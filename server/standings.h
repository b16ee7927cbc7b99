// The ranking held in memory beside the store's file: every ranked player's best and arrival in
// a counted ranking order, and every player's name. A ranking page is then a walk down a tree and
// a copy of the first rows, instead of counting the table on every request. The store that owns
// it loads it when the file is opened and changes it only after a commit, so it always shows what
// is on disk. Safe to read from many request threads while one writes; a write holds the lock
// for one change of the tree, never for a trip to the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/id_source.h"
#include "server/rank_order.h"
#include "server/score_store.h"

namespace zabolin::server {

class Standings {
  public:
    // Replaces everything with the players of a file just opened: one sort, not one insert each.
    void load(std::vector<StoredPlayer> players);

    // A player known to the store; `best` and `arrival` are both set or both unset.
    void setPlayer(PlayerId id, std::string name, std::optional<int32_t> best,
                   std::optional<int64_t> arrival, ReplayMark mark = ReplayMark::None);
    void setName(PlayerId id, std::string name);
    // The player's new best, reached as the `arrival`-th new best of the ranking; unchecked.
    void setBest(PlayerId id, int32_t best, int64_t arrival);
    // The mark of the player's best, when that best is `best`; false otherwise.
    bool setMark(PlayerId id, int32_t best, ReplayMark mark);
    // Forgets the player; the ones after them move up.
    void removePlayer(PlayerId id);
    // Takes `other`'s players in one step (readers see all of the old or all of the new) and
    // leaves it the old ones.
    void swap(Standings& other);
    int64_t players() const;

    // True when `id` is a known player whose best is already `score` or higher: a score update
    // with nothing to write (bests only ever rise, so the answer cannot go stale).
    bool keepsBest(PlayerId id, int32_t score) const;
    // True when `id` is a known player already called `name`.
    bool hasName(PlayerId id, const std::string& name) const;

    RankingPage page(PlayerId id, size_t topCount) const;
    // See ScoreStore::publicRanking.
    RankingPage publicPage(size_t topCount, PublicBests shown) const;
    int64_t rankedPlayers() const;

  private:
    struct Player {
        std::string name;
        std::optional<RankOrder::Entry> entry;  // none until the player has a score
    };
    // Moves the player to `entry` in the order (none: out of it).
    void place(Player& player, std::optional<RankOrder::Entry> entry);

    mutable std::shared_mutex mutex_;
    RankOrder order_;
    std::unordered_map<PlayerId, Player> players_;
};

}  // namespace zabolin::server
