/*
 * Keeps two structures in agreement under one reader-writer lock: a map from player id to name and
 * optional ranking entry, and the order of those same entries. Single changes to an entry go
 * through place, which finds the old one in the order by the copy kept in the map, so the two
 * copies must stay equal. Page building walks the order and looks each name up in the map, so an
 * entry may not outlive its player. Changes take the lock exclusively; queries share it.
 */
#include "server/standings.h"

#include <algorithm>
#include <mutex>

namespace zabolin::server {

// Both structures are built before the lock is taken, so readers wait only for the final moves,
// not for the sort. Ids must be distinct, or the order could get two entries for one player.
void Standings::load(std::vector<StoredPlayer> players) {
    std::unordered_map<PlayerId, Player> byId;
    byId.reserve(players.size());
    std::vector<RankOrder::Entry> ranked;
    ranked.reserve(players.size());
    for (StoredPlayer& s : players) {
        Player& p = byId[s.id];
        p.name = std::move(s.name);
        if (s.best && s.arrival) {
            p.entry = RankOrder::Entry{*s.best, *s.arrival, s.id, s.mark};
            ranked.push_back(*p.entry);
        }
    }
    RankOrder order;
    order.assign(std::move(ranked));
    std::unique_lock lock(mutex_);
    players_ = std::move(byId);
    order_ = std::move(order);
}

// The caller holds the lock exclusively. The old entry leaves the order before the map's copy is
// overwritten, since that copy is what identifies it.
void Standings::place(Player& player, std::optional<RankOrder::Entry> entry) {
    if (player.entry) order_.erase(*player.entry);
    player.entry = entry;
    if (entry) order_.insert(*entry);
}

void Standings::setPlayer(PlayerId id, std::string name, std::optional<int32_t> best,
                          std::optional<int64_t> arrival, ReplayMark mark) {
    std::unique_lock lock(mutex_);
    Player& player = players_[id];
    player.name = std::move(name);
    std::optional<RankOrder::Entry> entry;
    if (best && arrival) entry = RankOrder::Entry{*best, *arrival, id, mark};
    place(player, entry);
}

void Standings::setName(PlayerId id, std::string name) {
    std::unique_lock lock(mutex_);
    players_[id].name = std::move(name);
}

// A new best starts unmarked, because the earlier mark spoke for another score.
void Standings::setBest(PlayerId id, int32_t best, int64_t arrival) {
    std::unique_lock lock(mutex_);
    place(players_[id], RankOrder::Entry{best, arrival, id, ReplayMark::None});
}

// A mark for 500 that comes after the best rose to 700 changes nothing and returns false. Verified
// is final: a later mark still returns true but leaves it standing.
bool Standings::setMark(PlayerId id, int32_t best, ReplayMark mark) {
    std::unique_lock lock(mutex_);
    const auto found = players_.find(id);
    if (found == players_.end() || !found->second.entry || found->second.entry->best != best)
        return false;
    // Changed in a copy, because place still needs the stored entry as the order knows it.
    RankOrder::Entry entry = *found->second.entry;
    if (entry.mark != ReplayMark::Verified && entry.mark != mark) {
        entry.mark = mark;
        place(found->second, entry);
    }
    return true;
}

void Standings::removePlayer(PlayerId id) {
    std::unique_lock lock(mutex_);
    const auto found = players_.find(id);
    if (found == players_.end()) return;
    place(found->second, std::nullopt);
    players_.erase(found);
}

void Standings::swap(Standings& other) {
    // Both locks are taken together without risk of deadlock, even if two swaps run in opposite
    // directions.
    std::scoped_lock lock(mutex_, other.mutex_);
    std::swap(order_, other.order_);
    players_.swap(other.players_);
}

int64_t Standings::players() const {
    std::shared_lock lock(mutex_);
    return static_cast<int64_t>(players_.size());
}

bool Standings::keepsBest(PlayerId id, int32_t score) const {
    std::shared_lock lock(mutex_);
    const auto found = players_.find(id);
    return found != players_.end() && found->second.entry && found->second.entry->best >= score;
}

bool Standings::hasName(PlayerId id, const std::string& name) const {
    std::shared_lock lock(mutex_);
    const auto found = players_.find(id);
    return found != players_.end() && found->second.name == name;
}

RankingPage Standings::page(PlayerId id, size_t topCount) const {
    std::shared_lock lock(mutex_);
    RankingPage page;
    page.rankedPlayers = order_.size();
    if (const auto found = players_.find(id); found != players_.end()) {
        Standing own;
        own.name = found->second.name;
        if (const auto& entry = found->second.entry) {
            own.score = entry->best;
            // With three entries ahead, the rank is 4.
            own.rank = order_.ahead(*entry) + 1;
        }
        page.own = std::move(own);
    }
    // A huge topCount reserves no more rows than there are ranked players.
    page.top.reserve(std::min<size_t>(topCount, static_cast<size_t>(page.rankedPlayers)));
    order_.visit(RankOrder::kAnyMark, [&](const RankOrder::Entry& e) {
        if (page.top.size() >= topCount) return false;
        page.top.push_back({static_cast<int64_t>(page.top.size()) + 1, players_.at(e.id).name,
                            e.best});
        return true;
    });
    return page;
}

RankingPage Standings::publicPage(size_t topCount, PublicBests shown) const {
    const RankOrder::Marks marks =
        shown == PublicBests::Verified
            ? RankOrder::only(ReplayMark::Verified)
            : RankOrder::only(ReplayMark::Verified) | RankOrder::only(ReplayMark::None);
    std::shared_lock lock(mutex_);
    RankingPage page;
    page.rankedPlayers = order_.count(marks);
    order_.visit(marks, [&](const RankOrder::Entry& e) {
        if (page.top.size() >= topCount) return false;
        // Ranks count only the rows shown here, so they can be smaller than in page.
        page.top.push_back({static_cast<int64_t>(page.top.size()) + 1, players_.at(e.id).name,
                            e.best, e.mark});
        return true;
    });
    return page;
}

int64_t Standings::rankedPlayers() const {
    std::shared_lock lock(mutex_);
    return order_.size();
}

}  // namespace zabolin::server
