// The fuzz targets' own account of the ranking, kept beside the server's store from the replies
// it sends: who exists, their names and bests, and the order of arrival of each new best. The
// store is then compared with it: in memory, in the replies and after the file is opened again.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_support.h"
#include "protocol/protocol.h"
#include "server/server_fakes.h"
#include "server/sqlite_score_store.h"

namespace zbfuzz {

struct ModelPlayer {
    std::string name;
    std::optional<int32_t> best;
    int64_t arrival = 0;
};

class RankingModel {
  public:
    // A score update answered with `id`: the asking id was known (then `id` is it) or not (then
    // `id` is new).
    void scored(int32_t asked, int32_t id, int32_t score) {
        ModelPlayer& p = player(asked, id);
        if (!p.best || *p.best < score) {
            p.best = score;
            p.arrival = ++arrivals_;
        }
    }
    void named(int32_t asked, int32_t id, const std::string& name) { player(asked, id).name = name; }

    bool knows(int32_t id) const { return players_.count(id) != 0; }
    const ModelPlayer* find(int32_t id) const {
        auto it = players_.find(id);
        return it == players_.end() ? nullptr : &it->second;
    }
    // Ids of ranked players, best first, then earlier arrival.
    std::vector<int32_t> order() const {
        std::vector<int32_t> ids;
        for (const auto& [id, p] : players_)
            if (p.best) ids.push_back(id);
        std::sort(ids.begin(), ids.end(), [this](int32_t a, int32_t b) {
            const ModelPlayer &pa = players_.at(a), &pb = players_.at(b);
            return *pa.best != *pb.best ? *pa.best > *pb.best : pa.arrival < pb.arrival;
        });
        return ids;
    }
    const std::map<int32_t, ModelPlayer>& players() const { return players_; }

  private:
    ModelPlayer& player(int32_t asked, int32_t id) {
        if (knows(asked)) {
            ZB_FUZZ_CHECK(id == asked);
        } else {
            ZB_FUZZ_CHECK(id >= 1 && !knows(id));  // a fresh id, never one already given
        }
        return players_[id];
    }
    std::map<int32_t, ModelPlayer> players_;
    int64_t arrivals_ = 0;
};

// The store's whole ranking agrees with the model: count, order, names, bests.
inline void checkStore(zabolin::server::ScoreStore& store, const RankingModel& model) {
    const std::vector<int32_t> order = model.order();
    const auto page = store.rankingFor(zabolin::server::kNoPlayer, order.size() + 1);
    ZB_FUZZ_CHECK(page && page->rankedPlayers == static_cast<int64_t>(order.size()));
    ZB_FUZZ_CHECK(page->top.size() == order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const ModelPlayer& p = *model.find(order[i]);
        ZB_FUZZ_CHECK(page->top[i].rank == static_cast<int64_t>(i + 1));
        ZB_FUZZ_CHECK(page->top[i].score == *p.best && page->top[i].name == p.name);
    }
    for (const auto& [id, p] : model.players()) {
        const auto own = store.rankingFor(id, 0);
        ZB_FUZZ_CHECK(own && own->own && own->own->name == p.name);
        ZB_FUZZ_CHECK(own->own->rank.has_value() == p.best.has_value());
        if (p.best) ZB_FUZZ_CHECK(own->own->score == *p.best);
    }
}

// A ranking file on tmpfs (syncs cost nothing there), opened, closed and opened again.
class StoreRig {
  public:
    StoreRig() {
        char pattern[] = "/dev/shm/zbfuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        dir_ = made ? made : "/tmp";
        path_ = dir_ + "/ranking.db";
        reopen();
    }
    ~StoreRig() {
        store_.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((path_ + suffix).c_str());
        ::rmdir(dir_.c_str());
    }
    StoreRig(const StoreRig&) = delete;
    StoreRig& operator=(const StoreRig&) = delete;

    zabolin::server::ScoreStore& store() { return *store_; }
    void reopen() {
        store_.reset();
        std::string why;
        store_ = zabolin::server::SqliteScoreStore::open(path_, ids_, why);
        if (!store_) std::fprintf(stderr, "cannot open %s: %s\n", path_.c_str(), why.c_str());
        ZB_FUZZ_CHECK(store_ != nullptr);
    }

  private:
    std::string dir_, path_;
    zbservertest::ScriptedIds ids_;  // 1000001, 1000002, ...: ids an input can name
    std::unique_ptr<zabolin::server::SqliteScoreStore> store_;
};

}  // namespace zbfuzz
