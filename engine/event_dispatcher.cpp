/*
 * Keeps all listeners in one list, in the order they were added, and calls back into nodes that
 * may add or remove listeners meanwhile. While touches or events are being delivered, dispatching_
 * is above zero, so a removal only marks its listener dead and compact() erases it once the
 * outermost dispatch ends. A touch's start is offered to the claimers one by one and the taker is
 * noted in claims_; the later phases look there first and pass what is left to the all-at-once
 * listeners.
 */
#include "engine/event_dispatcher.h"

#include <algorithm>
#include <memory>

#include "engine/node.h"

namespace zb {
namespace {
EventDispatcher* gCurrent = nullptr;

// Walks up to the root, since a node under a hidden ancestor is not on screen even if its own flag
// says visible.
bool visibleChain(const Node* n) {
    for (; n; n = n->parent())
        if (!n->visible()) return false;
    return true;
}
}  // namespace

// Dispatchers nest: the newest is current, and its destructor brings back the one it displaced,
// which relies on destroying them in reverse order of creation.
EventDispatcher::EventDispatcher() : previous_(gCurrent) {
    gCurrent = this;
}
EventDispatcher::~EventDispatcher() {
    if (gCurrent == this) gCurrent = previous_;
}
EventDispatcher* EventDispatcher::current() {
    return gCurrent;
}

ListenerId EventDispatcher::addTouchListener(Node* owner, TouchHandlers handlers) {
    auto l = std::make_unique<Listener>();
    l->id = nextId_++;
    l->kind = Kind::AllAtOnce;
    l->owner = owner;
    l->touch = std::move(handlers);
    listeners_.push_back(std::move(l));
    return listeners_.back()->id;
}

ListenerId EventDispatcher::addClaimer(Node* owner, TouchClaimer* claimer) {
    auto l = std::make_unique<Listener>();
    l->id = nextId_++;
    l->kind = Kind::Claimer;
    l->owner = owner;
    l->claimer = claimer;
    listeners_.push_back(std::move(l));
    return listeners_.back()->id;
}

ListenerId EventDispatcher::addCustomListener(Node* owner, const std::string& event,
                                              std::function<void()> fn) {
    auto l = std::make_unique<Listener>();
    l->id = nextId_++;
    l->kind = Kind::Custom;
    l->owner = owner;
    l->event = event;
    l->fn = std::move(fn);
    listeners_.push_back(std::move(l));
    return listeners_.back()->id;
}

EventDispatcher::Listener* EventDispatcher::find(ListenerId id) {
    for (auto& l : listeners_)
        if (l->id == id && !l->dead) return l.get();
    return nullptr;
}

void EventDispatcher::removeListener(ListenerId id) {
    if (Listener* l = find(id)) l->dead = true;
    compact();
}

// Inside a handler this takes effect at once, because the dispatch loops test dead before they
// touch the owner.
void EventDispatcher::removeListenersFor(Node* owner) {
    for (auto& l : listeners_)
        if (l->owner == owner) l->dead = true;
    compact();
}

size_t EventDispatcher::listenerCount() const {
    return static_cast<size_t>(
        std::count_if(listeners_.begin(), listeners_.end(), [](auto& l) { return !l->dead; }));
}

// The loops hold raw Listener pointers and indexes, so nothing is erased until the nesting depth
// is back to 0. Listeners go first, so that find() then fails for the claims they held.
void EventDispatcher::compact() {
    if (dispatching_ > 0) return;
    std::erase_if(listeners_, [](auto& l) { return l->dead; });
    std::erase_if(claims_, [this](const Claim& c) { return find(c.listener) == nullptr; });
}

void EventDispatcher::dispatchCustom(const std::string& event) {
    ++dispatching_;
    // The count is fixed up front: a listener added by a handler first hears the next event, not
    // this one.
    const size_t count = listeners_.size();
    for (size_t i = 0; i < count; ++i) {
        Listener* l = listeners_[i].get();
        if (l->dead || l->kind != Kind::Custom || l->event != event) continue;
        if (l->owner && !l->owner->isActive()) continue;
        // Holds the owner so that a handler which drops the last other reference to it does not
        // destroy it in mid-call.
        std::shared_ptr<Node> keep = l->owner ? l->owner->weak_from_this().lock() : nullptr;
        auto fn = l->fn;
        fn();
    }
    --dispatching_;
    compact();
}

// Returns a snapshot, highest draw order first; the stable sort leaves ties in the order of
// adding. Owners with draw orders 5, 9, 5 come out as 9, the first 5, the second 5.
std::vector<EventDispatcher::Listener*> EventDispatcher::touchOrder(Kind kind) {
    std::vector<Listener*> v;
    for (auto& l : listeners_)
        if (!l->dead && l->kind == kind && l->owner && l->owner->isActive()) v.push_back(l.get());
    std::stable_sort(v.begin(), v.end(), [](Listener* a, Listener* b) {
        return a->owner->drawOrder() > b->owner->drawOrder();
    });
    return v;
}

void EventDispatcher::touchesBegan(const std::vector<Touch>& touches) {
    if (observer_) observer_(TouchPhase::Began, touches);
    if (!touchEnabled_) return;
    ++dispatching_;
    std::vector<Touch> unclaimed;
    for (const Touch& t : touches) {
        bool taken = false;
        // The order is rebuilt for each touch, so what a claimer changed on taking the first
        // finger already counts for the second.
        for (Listener* l : touchOrder(Kind::Claimer)) {
            if (l->dead || !l->owner->isActive() || !visibleChain(l->owner)) continue;
            std::shared_ptr<Node> keep = l->owner->weak_from_this().lock();
            if (l->claimer->touchBegan(t)) {
                // Keeps at most one claim per touch id, even if an earlier touch with this id
                // never got its end.
                std::erase_if(claims_, [&](const Claim& c) { return c.touchId == t.id; });
                claims_.push_back({t.id, l->id});
                taken = true;
                break;
            }
        }
        if (!taken) unclaimed.push_back(t);
    }
    // If touches 0 and 1 begin together and a claimer takes 0, these listeners get a list holding
    // only 1.
    if (!unclaimed.empty()) {
        for (Listener* l : touchOrder(Kind::AllAtOnce)) {
            if (l->dead || !l->owner->isActive() || !l->touch.began) continue;
            std::shared_ptr<Node> keep = l->owner->weak_from_this().lock();
            auto fn = l->touch.began;
            fn(unclaimed);
        }
    }
    --dispatching_;
    compact();
}

void EventDispatcher::routeClaimed(const std::vector<Touch>& touches, Phase phase,
                                   std::vector<Touch>& unclaimed) {
    for (const Touch& t : touches) {
        auto it = std::find_if(claims_.begin(), claims_.end(),
                               [&](const Claim& c) { return c.touchId == t.id; });
        if (it == claims_.end()) {
            unclaimed.push_back(t);
            continue;
        }
        const ListenerId id = it->listener;
        // The claim goes before the callback runs, since a handler may dispatch touches itself and
        // change claims_; the listener id was copied out first because erasing invalidates the
        // iterator.
        if (phase != Phase::Moved) claims_.erase(it);
        Listener* l = find(id);
        if (!l || !l->owner->isActive()) continue;  // the owner is gone or paused: dropped
        std::shared_ptr<Node> keep = l->owner->weak_from_this().lock();
        if (phase == Phase::Moved)
            l->claimer->touchMoved(t);
        else if (phase == Phase::Ended)
            l->claimer->touchEnded(t);
        else
            l->claimer->touchCancelled(t);
    }
}

void EventDispatcher::toAllAtOnce(const std::vector<Touch>& touches, Phase phase) {
    if (touches.empty()) return;
    for (Listener* l : touchOrder(Kind::AllAtOnce)) {
        if (l->dead || !l->owner->isActive()) continue;
        // A cancelled touch is not a release: a listener that does not handle it hears nothing.
        auto fn = phase == Phase::Moved   ? l->touch.moved
                  : phase == Phase::Ended ? l->touch.ended
                                          : l->touch.cancelled;
        if (!fn) continue;
        std::shared_ptr<Node> keep = l->owner->weak_from_this().lock();
        fn(touches);
    }
}

void EventDispatcher::touchesMoved(const std::vector<Touch>& touches) {
    if (observer_) observer_(TouchPhase::Moved, touches);
    // Claims survive while touches are disabled, so a later end still finds its claimer.
    if (!touchEnabled_) return;
    ++dispatching_;
    std::vector<Touch> rest;
    routeClaimed(touches, Phase::Moved, rest);
    toAllAtOnce(rest, Phase::Moved);
    --dispatching_;
    compact();
}

void EventDispatcher::touchesEnded(const std::vector<Touch>& touches) {
    if (observer_) observer_(TouchPhase::Ended, touches);
    ++dispatching_;
    std::vector<Touch> rest;
    routeClaimed(touches, Phase::Ended, rest);
    // Only unclaimed touches are held back while disabled; a claimer that took the touch earlier
    // still gets its end and is not left pressed.
    if (touchEnabled_) toAllAtOnce(rest, Phase::Ended);
    --dispatching_;
    compact();
}

void EventDispatcher::touchesCancelled(const std::vector<Touch>& touches) {
    if (observer_) observer_(TouchPhase::Cancelled, touches);
    ++dispatching_;
    std::vector<Touch> rest;
    routeClaimed(touches, Phase::Cancelled, rest);
    // Unlike an end, a cancel reaches the all-at-once listeners even while touches are disabled.
    toAllAtOnce(rest, Phase::Cancelled);
    --dispatching_;
    compact();
}

}  // namespace zb
