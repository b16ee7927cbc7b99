// The ranking held in memory beside the store's file: every ranked player's best and arrival in
// ranking order, and every player's name. A ranking page is then a binary search and a copy of
// the first rows, instead of counting the table on every request. The store that owns it loads
// it when the file is opened and changes it only after a commit, so it always shows what is on
// disk. Safe to read from many request threads while one writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/id_source.h"
#include "server/score_store.h"

namespace zabolin::server {

class Standings {
  public:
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
    RankingPage publicPage(size_t topCount) const;
    int64_t rankedPlayers() const;

  private:
    struct Key {
        int32_t best;
        int64_t arrival;  // unique among ranked players
        PlayerId id;
    };
    struct Player {
        std::string name;
        std::optional<Key> key;  // none until the player has a score
        ReplayMark mark = ReplayMark::None;
    };
    static bool ranksBefore(const Key& a, const Key& b);
    void place(PlayerId id, Player& player, std::optional<Key> key);
    // A ranked player's mark (an unranked one has none), keeping the disputed count.
    void remark(Player& player, ReplayMark mark);

    mutable std::shared_mutex mutex_;
    std::vector<Key> order_;  // ranking order: higher best first, then earlier arrival
    std::unordered_map<PlayerId, Player> players_;
    int64_t disputed_ = 0;  // ranked players whose best is disputed
};

}  // namespace zabolin::server
