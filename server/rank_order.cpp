/*
 * Keeps entries in a treap: a binary search tree in the order of RankOrder::before, with the
 * higher priority on top. Inserting cuts the tree with split and rejoins it with merge, erasing
 * merges the children of the removed node, and assign builds the whole tree at once. Totals are
 * pulled from the bottom up after links change, since count, ahead and walk rely on them. Slot 0
 * is the empty subtree, so its totals must stay zero.
 */
#include "server/rank_order.h"

#include <algorithm>

namespace zabolin::server {
namespace {

// A node's priority, from its arrival: well spread, and the same tree on every run.
uint32_t priorityOf(int64_t arrival) {
    // Tied players stand in arrival order, so raw arrivals as priorities would string them into
    // one long chain; mixing the bits keeps the expected depth logarithmic.
    uint64_t z = static_cast<uint64_t>(arrival) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

bool sameEntry(const RankOrder::Entry& a, const RankOrder::Entry& b) {
    return a.best == b.best && a.arrival == b.arrival;
}

}  // namespace

RankOrder::Index RankOrder::make(const Entry& e) {
    Index t;
    if (!free_.empty()) {
        t = free_.back();
        free_.pop_back();
        // A reused slot still holds its old links and totals, which pull would count again.
        nodes_[t] = Node{};
    } else {
        t = static_cast<Index>(nodes_.size());
        nodes_.emplace_back();
    }
    Node& n = nodes_[t];
    n.entry = e;
    n.priority = priorityOf(e.arrival);
    pull(t);
    return t;
}

void RankOrder::pull(Index t) {
    Node& n = nodes_[t];
    for (unsigned m = 0; m < 3; ++m)
        n.marked[m] = nodes_[n.left].marked[m] + nodes_[n.right].marked[m] +
                      (static_cast<unsigned>(n.entry.mark) == m ? 1 : 0);
}

void RankOrder::pullAll(Index t) {
    if (t == 0) return;
    pullAll(nodes_[t].left);
    pullAll(nodes_[t].right);
    pull(t);
}

int64_t RankOrder::count(Index t, Marks marks) const {
    int64_t n = 0;
    for (unsigned m = 0; m < 3; ++m)
        if (marks & (1u << m)) n += nodes_[t].marked[m];
    return n;
}

void RankOrder::assign(std::vector<Entry> entries) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return before(a, b);
    });
    nodes_.assign(1, Node{});
    nodes_.reserve(entries.size() + 1);
    free_.clear();
    // In ranking order, each new node is the rightmost: the right spine on a stack finds its
    // place by priority (a Cartesian tree), each node pushed and popped once.
    std::vector<Index> spine;
    for (const Entry& e : entries) {
        const Index t = make(e);
        Index last = 0;
        // Priorities 5, 9, 7 in ranking order: 9 pops 5 and takes it as left child, then 7 becomes
        // the right child of 9, which stays at the front as root.
        while (!spine.empty() && nodes_[spine.back()].priority < nodes_[t].priority) {
            last = spine.back();
            spine.pop_back();
        }
        nodes_[t].left = last;
        if (!spine.empty()) nodes_[spine.back()].right = t;
        spine.push_back(t);
    }
    root_ = spine.empty() ? 0 : spine.front();
    // make counted each node before it had children, so the totals are right only after this pass.
    pullAll(root_);
}

void RankOrder::split(Index t, const Entry& e, Index& low, Index& high) {
    if (t == 0) {
        low = high = 0;
        return;
    }
    Node& n = nodes_[t];
    if (before(n.entry, e)) {
        // The node and its left subtree already belong to low; only the right subtree is cut, and
        // its lower part becomes the node's new right link.
        split(n.right, e, n.right, high);
        low = t;
    } else {
        split(n.left, e, low, n.left);
        high = t;
    }
    pull(t);
}

RankOrder::Index RankOrder::merge(Index low, Index high) {
    if (low == 0) return high;
    if (high == 0) return low;
    // Only priorities are compared here, so every entry in low must already rank before those in
    // high.
    if (nodes_[low].priority > nodes_[high].priority) {
        nodes_[low].right = merge(nodes_[low].right, high);
        pull(low);
        return low;
    }
    nodes_[high].left = merge(low, nodes_[high].left);
    pull(high);
    return high;
}

void RankOrder::insert(const Entry& e) {
    const Index t = make(e);  // before the split: it may move nodes_
    Index low, high;
    split(root_, e, low, high);
    root_ = merge(merge(low, t), high);
}

bool RankOrder::eraseFrom(Index& t, const Entry& e) {
    if (t == 0) return false;
    Node& n = nodes_[t];
    if (sameEntry(n.entry, e)) {
        const Index gone = t;
        // t is the parent's own link (or root_), so this assignment takes the node out of the
        // tree.
        t = merge(n.left, n.right);
        free_.push_back(gone);
        return true;
    }
    if (!eraseFrom(before(e, n.entry) ? n.left : n.right, e)) return false;
    pull(t);
    return true;
}

bool RankOrder::erase(const Entry& e) { return eraseFrom(root_, e); }

int64_t RankOrder::ahead(const Entry& e) const {
    int64_t n = 0;
    for (Index t = root_; t != 0;) {
        const Node& at = nodes_[t];
        if (before(at.entry, e)) {
            // With bests 90, 70 and 50, an e of best 60 gets 2; an entry equal to e is not
            // counted.
            n += count(at.left, kAnyMark) + 1;
            t = at.right;
        } else {
            t = at.left;
        }
    }
    return n;
}

}  // namespace zabolin::server
