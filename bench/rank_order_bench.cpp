// The SQLite store's ranking in memory at 1,000, 100,000 and 1,000,000 players: a new best (the
// player's entry out of the order and back in at its new place) and a ranking page (the player's
// rank and the first 100 rows), in the counted tree the store keeps, beside the same work on a
// sorted array, the store's former order. Both get the same seeded entries and the same seeded
// sequence of changes, so the ratio is the structure's alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "server/rank_order.h"

namespace {

using zabolin::server::PlayerId;
using zabolin::server::RankOrder;
using Entry = RankOrder::Entry;

constexpr size_t kPageRows = 100;  // rows of the game's ranking list
constexpr int32_t kTopScore = 100000;
constexpr unsigned kSeed = 7;

std::vector<Entry> seededEntries(size_t n) {
    std::mt19937 random(kSeed);
    std::vector<Entry> entries(n);
    for (size_t i = 0; i < n; ++i)
        entries[i] = {int32_t(random() % kTopScore), int64_t(i + 1), PlayerId(i + 1)};
    return entries;
}

// The sorted array the store kept before: every change moves the entries after it.
struct SortedArray {
    std::vector<Entry> order;
    explicit SortedArray(std::vector<Entry> entries) : order(std::move(entries)) {
        std::sort(order.begin(), order.end(), RankOrder::before);
    }
    void erase(const Entry& e) {
        order.erase(std::lower_bound(order.begin(), order.end(), e, RankOrder::before));
    }
    void insert(const Entry& e) {
        order.insert(std::upper_bound(order.begin(), order.end(), e, RankOrder::before), e);
    }
    int64_t ahead(const Entry& e) const {
        return std::lower_bound(order.begin(), order.end(), e, RankOrder::before) - order.begin();
    }
    template <class Visit>
    void visit(Visit&& visit) const {
        for (const Entry& e : order)
            if (!visit(e)) return;
    }
};

struct Tree {
    RankOrder order;
    explicit Tree(std::vector<Entry> entries) { order.assign(std::move(entries)); }
    void erase(const Entry& e) { order.erase(e); }
    void insert(const Entry& e) { order.insert(e); }
    int64_t ahead(const Entry& e) const { return order.ahead(e); }
    template <class Visit>
    void visit(Visit&& visit) const {
        order.visit(RankOrder::kAnyMark, visit);
    }
};

// A random player raises their best by a random step: out of the order, in at the new place.
template <class Order>
void BM_NewBest(benchmark::State& state) {
    std::vector<Entry> entries = seededEntries(size_t(state.range(0)));
    Order order(entries);
    std::mt19937 random(kSeed + 1);
    int64_t arrivals = int64_t(entries.size());
    for (auto _ : state) {
        Entry& e = entries[random() % entries.size()];
        order.erase(e);
        e.best += int32_t(random() % 1000) + 1;
        e.arrival = ++arrivals;
        order.insert(e);
    }
    state.counters["players"] = double(entries.size());
}

// A random player's ranking page: their rank and the first rows.
template <class Order>
void BM_RankingPage(benchmark::State& state) {
    const std::vector<Entry> entries = seededEntries(size_t(state.range(0)));
    const Order order(entries);
    std::mt19937 random(kSeed + 2);
    std::vector<Entry> rows;
    rows.reserve(kPageRows);
    for (auto _ : state) {
        benchmark::DoNotOptimize(order.ahead(entries[random() % entries.size()]));
        rows.clear();
        order.visit([&](const Entry& e) {
            if (rows.size() >= kPageRows) return false;
            rows.push_back(e);
            return true;
        });
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["players"] = double(entries.size());
}

BENCHMARK_TEMPLATE(BM_NewBest, Tree)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_NewBest, SortedArray)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_RankingPage, Tree)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_RankingPage, SortedArray)->Arg(1000)->Arg(100000)->Arg(1000000);

}  // namespace
