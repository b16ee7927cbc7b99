/*
 * Keeps a list of raw node pointers and runs their work in three passes per tick. Nodes may join
 * or leave from inside a callback, so the list does not shrink until the passes are over. A final
 * sweep drops removed nodes and those with no work left.
 */
#include "engine/scheduler.h"

#include <algorithm>
#include <memory>

#include "engine/node.h"

namespace zb {
namespace {
Scheduler* gCurrent = nullptr;
}

// Remembers the scheduler it displaces, so the destructor can make that one current again.
Scheduler::Scheduler() : previous_(gCurrent) {
    gCurrent = this;
}

Scheduler::~Scheduler() {
    for (Node* n : nodes_)
        if (n) n->inScheduler_ = false;
    if (gCurrent == this) gCurrent = previous_;
}

Scheduler* Scheduler::current() {
    return gCurrent;
}

void Scheduler::add(Node* node) {
    // Duplicates are not checked: a node added twice would run twice per pass.
    nodes_.push_back(node);
}

void Scheduler::remove(Node* node) {
    auto it = std::find(nodes_.begin(), nodes_.end(), node);
    if (it == nodes_.end()) return;
    // Erasing here would shift the entries the running pass indexes, so the slot is only emptied.
    if (ticking_)
        *it = nullptr;
    else
        nodes_.erase(it);
}

size_t Scheduler::size() const {
    return static_cast<size_t>(
        std::count_if(nodes_.begin(), nodes_.end(), [](Node* n) { return n; }));
}

void Scheduler::tick(float dt) {
    ticking_ = true;
    // Fixed for all three passes: a node added by a callback first runs on the next tick.
    const size_t count = nodes_.size();
    // Each pass keeps the node alive while its own callbacks run: a callback may remove it.
    auto pass = [&](auto&& work) {
        for (size_t i = 0; i < count; ++i) {
            Node* n = nodes_[i];
            if (!n || !n->isActive()) continue;
            std::shared_ptr<Node> keep = n->weak_from_this().lock();
            work(n);
        }
    };
    pass([dt](Node* n) { n->tickActions(dt); });
    pass([dt](Node* n) {
        if (n->wantsUpdate_) n->update(dt);
    });
    pass([dt](Node* n) { n->tickTimers(dt); });
    ticking_ = false;
    std::erase_if(nodes_, [](Node* n) {
        if (!n) return true;
        // Inactive nodes are skipped above but stay listed while they have work.
        if (n->hasScheduledWork()) return false;
        n->inScheduler_ = false;
        return true;
    });
}

}  // namespace zb
