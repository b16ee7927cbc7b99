// The ranking as the rules define it, worked out the slow way, for the store tests of every back
// end: best first, equal bests by who reached theirs first. playAtRandom drives a store through
// scores that tie, scores that fall short, renames and players with only a name, and keeps the
// slow ranking in step; expectSameRanking compares the two.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "server/score_store.h"

namespace zbservertest {

using zabolin::server::PlayerId;
using zabolin::server::ScoreStore;

struct NaiveRanking {
    struct Player {
        std::string name;
        std::optional<int32_t> best;
        int64_t arrival = 0;
    };
    std::map<PlayerId, Player> players;
    int64_t arrivals = 0;

    void score(PlayerId id, int32_t s) {
        Player& p = players[id];
        if (!p.best || *p.best < s) {
            p.best = s;
            p.arrival = ++arrivals;
        }
    }
    std::vector<PlayerId> order() const {
        std::vector<PlayerId> ids;
        for (const auto& [id, p] : players)
            if (p.best) ids.push_back(id);
        std::sort(ids.begin(), ids.end(), [&](PlayerId a, PlayerId b) {
            const Player &x = players.at(a), &y = players.at(b);
            return *x.best != *y.best ? *x.best > *y.best : x.arrival < y.arrival;
        });
        return ids;
    }
};

inline void expectSameRanking(ScoreStore& store, const NaiveRanking& naive, const char* when) {
    const std::vector<PlayerId> order = naive.order();
    for (const auto& [id, p] : naive.players) {
        const auto page = store.rankingFor(id, 5);
        ASSERT_TRUE(page && page->own) << when << " id " << id;
        EXPECT_EQ(page->rankedPlayers, int64_t(order.size())) << when;
        EXPECT_EQ(page->own->name, p.name) << when << " id " << id;
        if (!p.best) {
            EXPECT_FALSE(page->own->rank) << when << " id " << id;
            continue;
        }
        const auto at = std::find(order.begin(), order.end(), id) - order.begin();
        EXPECT_EQ(page->own->rank, at + 1) << when << " id " << id;
        EXPECT_EQ(page->own->score, *p.best) << when << " id " << id;
        ASSERT_EQ(page->top.size(), std::min<size_t>(5, order.size())) << when;
        for (size_t i = 0; i < page->top.size(); ++i) {
            const NaiveRanking::Player& row = naive.players.at(order[i]);
            EXPECT_EQ(page->top[i].score, *row.best) << when << " row " << i;
            EXPECT_EQ(page->top[i].name, row.name) << when << " row " << i;
        }
    }
}

// The first `rows` rows of the list, names and scores, and the count.
inline void expectSameTop(ScoreStore& store, const NaiveRanking& naive, size_t rows,
                          const std::string& when) {
    const std::vector<PlayerId> order = naive.order();
    const auto page = store.rankingFor(zabolin::server::kNoPlayer, rows);
    ASSERT_TRUE(page) << when;
    EXPECT_EQ(page->rankedPlayers, int64_t(order.size())) << when;
    ASSERT_EQ(page->top.size(), std::min(rows, order.size())) << when;
    for (size_t i = 0; i < page->top.size(); ++i) {
        const NaiveRanking::Player& row = naive.players.at(order[i]);
        EXPECT_EQ(page->top[i].score, *row.best) << when << " row " << i;
        EXPECT_EQ(page->top[i].name, row.name) << when << " row " << i;
    }
}

// `steps` seeded random writes, step i to the store `storeFor(i)`; `afterEach` runs after each.
inline void playAtRandom(const std::function<ScoreStore&(int step)>& storeFor, NaiveRanking& naive,
                         int steps, unsigned seed,
                         const std::function<void(int step)>& afterEach = {}) {
    std::mt19937 random(seed);
    std::vector<PlayerId> known;
    for (int step = 0; step < steps; ++step) {
        ScoreStore& store = storeFor(step);
        const bool newcomer = known.empty() || random() % 5 == 0;
        const PlayerId id = newcomer ? zabolin::server::kNoPlayer : known[random() % known.size()];
        if (random() % 4 == 0) {
            const std::string name = "n" + std::to_string(random() % 7);
            const auto got = store.rename(id, name);
            ASSERT_TRUE(got) << "step " << step;
            naive.players[*got].name = name;
            if (newcomer) known.push_back(*got);
        } else {
            const int32_t score = int32_t(random() % 20) * 50;  // few values: many ties
            const auto got = store.submitScore(id, score);
            ASSERT_TRUE(got) << "step " << step;
            naive.score(*got, score);
            if (newcomer) known.push_back(*got);
        }
        if (afterEach) afterEach(step);
    }
}

}  // namespace zbservertest
