#include "server/standings.h"

#include <algorithm>
#include <mutex>

namespace zabolin::server {

bool Standings::ranksBefore(const Key& a, const Key& b) {
    if (a.best != b.best) return a.best > b.best;
    return a.arrival < b.arrival;
}

void Standings::place(PlayerId id, Player& player, std::optional<Key> key) {
    if (player.key) {
        const auto at = std::lower_bound(order_.begin(), order_.end(), *player.key, ranksBefore);
        if (at != order_.end() && at->id == id) order_.erase(at);
    }
    player.key = key;
    if (key) order_.insert(std::upper_bound(order_.begin(), order_.end(), *key, ranksBefore), *key);
}

void Standings::remark(Player& player, ReplayMark mark) {
    if (player.mark == ReplayMark::Disputed) --disputed_;
    player.mark = player.key ? mark : ReplayMark::None;
    if (player.mark == ReplayMark::Disputed) ++disputed_;
}

void Standings::setPlayer(PlayerId id, std::string name, std::optional<int32_t> best,
                          std::optional<int64_t> arrival, ReplayMark mark) {
    std::unique_lock lock(mutex_);
    Player& player = players_[id];
    player.name = std::move(name);
    std::optional<Key> key;
    if (best && arrival) key = Key{*best, *arrival, id};
    place(id, player, key);
    remark(player, mark);
}

void Standings::setName(PlayerId id, std::string name) {
    std::unique_lock lock(mutex_);
    players_[id].name = std::move(name);
}

void Standings::setBest(PlayerId id, int32_t best, int64_t arrival) {
    std::unique_lock lock(mutex_);
    Player& player = players_[id];
    place(id, player, Key{best, arrival, id});
    remark(player, ReplayMark::None);
}

bool Standings::setMark(PlayerId id, int32_t best, ReplayMark mark) {
    std::unique_lock lock(mutex_);
    const auto found = players_.find(id);
    if (found == players_.end() || !found->second.key || found->second.key->best != best)
        return false;
    if (found->second.mark != ReplayMark::Verified) remark(found->second, mark);
    return true;
}

void Standings::removePlayer(PlayerId id) {
    std::unique_lock lock(mutex_);
    const auto found = players_.find(id);
    if (found == players_.end()) return;
    remark(found->second, ReplayMark::None);
    place(id, found->second, std::nullopt);
    players_.erase(found);
}

void Standings::swap(Standings& other) {
    std::scoped_lock lock(mutex_, other.mutex_);
    order_.swap(other.order_);
    players_.swap(other.players_);
    std::swap(disputed_, other.disputed_);
}

int64_t Standings::players() const {
    std::shared_lock lock(mutex_);
    return static_cast<int64_t>(players_.size());
}

bool Standings::keepsBest(PlayerId id, int32_t score) const {
    std::shared_lock lock(mutex_);
    const auto found = players_.find(id);
    return found != players_.end() && found->second.key && found->second.key->best >= score;
}

bool Standings::hasName(PlayerId id, const std::string& name) const {
    std::shared_lock lock(mutex_);
    const auto found = players_.find(id);
    return found != players_.end() && found->second.name == name;
}

RankingPage Standings::page(PlayerId id, size_t topCount) const {
    std::shared_lock lock(mutex_);
    RankingPage page;
    page.rankedPlayers = static_cast<int64_t>(order_.size());
    if (const auto found = players_.find(id); found != players_.end()) {
        Standing own;
        own.name = found->second.name;
        if (const auto& key = found->second.key) {
            own.score = key->best;
            own.rank =
                std::lower_bound(order_.begin(), order_.end(), *key, ranksBefore) - order_.begin() + 1;
        }
        page.own = std::move(own);
    }
    const size_t rows = std::min(topCount, order_.size());
    page.top.reserve(rows);
    for (size_t i = 0; i < rows; ++i)
        page.top.push_back({static_cast<int64_t>(i) + 1, players_.at(order_[i].id).name,
                            order_[i].best});
    return page;
}

RankingPage Standings::publicPage(size_t topCount) const {
    std::shared_lock lock(mutex_);
    RankingPage page;
    page.rankedPlayers = static_cast<int64_t>(order_.size()) - disputed_;
    for (size_t i = 0; i < order_.size() && page.top.size() < topCount; ++i) {
        const Player& p = players_.at(order_[i].id);
        if (p.mark == ReplayMark::Disputed) continue;
        page.top.push_back(
            {static_cast<int64_t>(page.top.size()) + 1, p.name, order_[i].best, p.mark});
    }
    return page;
}

int64_t Standings::rankedPlayers() const {
    std::shared_lock lock(mutex_);
    return static_cast<int64_t>(order_.size());
}

}  // namespace zabolin::server
