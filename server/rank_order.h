// The ranked players in ranking order, counted: a player's rank, a change of best and the first
// rows all cost a few dozen steps even at millions of players, where a sorted array moves half of
// itself on every new best. A treap whose nodes count the players and the replay marks beneath
// them, so the first rows of only some marks are found without walking past the others. Standings
// owns one and guards it; not safe on its own for threads.
#pragma once

#include <cstdint>
#include <vector>

#include "server/id_source.h"
#include "server/score_store.h"

namespace zabolin::server {

class RankOrder {
  public:
    struct Entry {
        int32_t best = 0;
        int64_t arrival = 0;  // unique among ranked players: it breaks every tie
        PlayerId id = kNoPlayer;
        ReplayMark mark = ReplayMark::None;
    };
    // A set of marks: bit m stands for ReplayMark m.
    using Marks = unsigned;
    static constexpr Marks kAnyMark = 7;
    static constexpr Marks only(ReplayMark m) { return 1u << static_cast<unsigned>(m); }

    // Higher best first, then earlier arrival.
    static bool before(const Entry& a, const Entry& b) {
        return a.best != b.best ? a.best > b.best : a.arrival < b.arrival;
    }

    // Replaces everything with `entries`, in any order: one sort, then a linear build.
    void assign(std::vector<Entry> entries);
    void insert(const Entry& e);
    // Removes the entry with e's best and arrival; false when there is none.
    bool erase(const Entry& e);

    int64_t size() const { return count(root_, kAnyMark); }
    int64_t count(Marks marks) const { return count(root_, marks); }
    // Entries ranked ahead of e (e itself need not be present).
    int64_t ahead(const Entry& e) const;

    // Calls visit(entry) on the entries whose mark is in `marks`, in ranking order, until it
    // returns false.
    template <class Visit>
    void visit(Marks marks, Visit&& visit) const {
        walk(root_, marks, visit);
    }

  private:
    using Index = uint32_t;  // into nodes_; 0 is no node
    struct Node {
        Entry entry;
        Index left = 0, right = 0;
        uint32_t priority = 0;
        uint32_t marked[3] = {0, 0, 0};  // entries of each mark in this subtree
    };

    Index make(const Entry& e);
    void pull(Index t);
    void pullAll(Index t);
    int64_t count(Index t, Marks marks) const;
    // Splits t into the entries ranked before e and the rest.
    void split(Index t, const Entry& e, Index& low, Index& high);
    Index merge(Index low, Index high);
    bool eraseFrom(Index& t, const Entry& e);

    template <class Visit>
    bool walk(Index t, Marks marks, Visit& visit) const {
        if (t == 0 || count(t, marks) == 0) return true;
        const Node& n = nodes_[t];
        if (!walk(n.left, marks, visit)) return false;
        if ((marks & only(n.entry.mark)) && !visit(n.entry)) return false;
        return walk(n.right, marks, visit);
    }

    std::vector<Node> nodes_ = std::vector<Node>(1);  // slot 0 stands for no node
    std::vector<Index> free_;
    Index root_ = 0;
};

}  // namespace zabolin::server
