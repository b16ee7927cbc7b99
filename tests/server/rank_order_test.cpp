// The counted ranking order against a plain sorted list: seeded runs of new players, raised bests
// and changed marks, each followed by the questions the pages ask (a rank, a count of some marks,
// the first rows of some marks).
#include "server/rank_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {
using namespace zabolin::server;
using Entry = RankOrder::Entry;

// The last set joins two marks, so counts and rows are also checked over a union.
constexpr RankOrder::Marks kMarkSets[] = {
    RankOrder::kAnyMark, RankOrder::only(ReplayMark::Verified),
    RankOrder::only(ReplayMark::Verified) | RankOrder::only(ReplayMark::None)};

// Takes `naive` by value because the sort would otherwise reorder the caller's list, from which
// the run picks entries by index. Sorting uses RankOrder::before itself, so what is checked is
// agreement with that rule, not the rule.
void expectSame(const RankOrder& order, std::vector<Entry> naive, size_t rows,
                const std::string& when) {
    std::sort(naive.begin(), naive.end(), RankOrder::before);
    ASSERT_EQ(order.size(), int64_t(naive.size())) << when;
    // Arrivals are unique within a run, so each entry has one exact place: the first has 0 ahead
    // of it, the next 1.
    for (size_t i = 0; i < naive.size(); ++i)
        ASSERT_EQ(order.ahead(naive[i]), int64_t(i)) << when << " entry " << i;
    for (const RankOrder::Marks marks : kMarkSets) {
        std::vector<Entry> shown;
        for (const Entry& e : naive)
            if (marks & RankOrder::only(e.mark)) shown.push_back(e);
        EXPECT_EQ(order.count(marks), int64_t(shown.size())) << when << " marks " << marks;
        std::vector<Entry> visited;
        // Returning false ends the visit. The limit is tested before the push, so with `rows` 0
        // nothing is kept.
        order.visit(marks, [&](const Entry& e) {
            if (visited.size() >= rows) return false;
            visited.push_back(e);
            return true;
        });
        // Cut only now, since the count above covers every matching entry, not just the first
        // rows.
        shown.resize(std::min(rows, shown.size()));
        ASSERT_EQ(visited.size(), shown.size()) << when << " marks " << marks;
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(visited[i].id, shown[i].id) << when << " row " << i;
            EXPECT_EQ(visited[i].mark, shown[i].mark) << when << " row " << i;
        }
    }
}

TEST(RankOrder, AgreesWithASortedListThroughSeededRuns) {
    const struct {
        unsigned seed;
        int loaded;  // entries assigned at once before the run
        int steps;
        int scores;  // distinct bests drawn: few make many ties
        size_t rows;
    } cases[] = {
        {1, 0, 600, 5, 10}, {2, 300, 600, 1000, 50}, {3, 1000, 300, 3, 1000}, {4, 1, 200, 2, 0},
    };
    for (const auto& c : cases) {
        const std::string when = "seed " + std::to_string(c.seed);
        std::mt19937 random(c.seed);
        int64_t arrivals = 0;
        std::vector<Entry> naive;
        // Braced initialisers run left to right, so best is drawn before mark and a seed repeats
        // the same run.
        auto fresh = [&](PlayerId id) {
            return Entry{int32_t(random() % unsigned(c.scores)), ++arrivals, id,
                         ReplayMark(random() % 3)};
        };
        for (int i = 0; i < c.loaded; ++i) naive.push_back(fresh(PlayerId(i + 1)));
        RankOrder order;
        order.assign(naive);
        expectSame(order, naive, c.rows, when + " loaded");
        for (int step = 0; step < c.steps; ++step) {
            const unsigned what = random() % 4;
            if (naive.empty() || what == 0) {
                // Entries never leave `naive`, so size + 1 is an unused id. This branch skips the
                // periodic comparison below.
                naive.push_back(fresh(PlayerId(naive.size() + 1)));
                order.insert(naive.back());
                continue;
            }
            // A reference, so the changes below reach the slow list too. The erase comes first,
            // while `e` still equals the entry the order holds.
            Entry& e = naive[random() % naive.size()];
            ASSERT_TRUE(order.erase(e)) << when << " step " << step;
            if (what == 1) {  // a raised best arrives anew, unchecked
                // May add 0: the best then stays, but the arrival is still renewed.
                e.best += int32_t(random() % 3);
                e.arrival = ++arrivals;
                e.mark = ReplayMark::None;
            } else {
                e.mark = ReplayMark(random() % 3);
            }
            order.insert(e);
            if (step % 50 == 0) expectSame(order, naive, c.rows, when + " step " + std::to_string(step));
        }
        expectSame(order, naive, c.rows, when + " at the end");
        // Bests start at 0, arrivals and ids at 1, so this entry was never inserted and the erase
        // must report false.
        EXPECT_FALSE(order.erase(Entry{-1, -1, 0, ReplayMark::None})) << when;
    }
}

}  // namespace
