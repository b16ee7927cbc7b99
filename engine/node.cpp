/*
 * Runs the node tree: parents own their children, onEnter and onExit pass down through it, and the
 * tick methods step each node's actions and timers. Drawing takes two passes: prepareTree sorts
 * and numbers the nodes, then the const visit relies on that order. Work that is stopped or
 * finishes during a tick is only marked as cancelled or dead and stays allocated until ticking_ is
 * back at zero, so a callback may stop the very action or timer that called it.
 */
#include "engine/node.h"

#include <algorithm>
#include <cmath>

#include "engine/action.h"
#include "engine/event_dispatcher.h"
#include "engine/physics_body.h"
#include "engine/renderer.h"
#include "engine/scheduler.h"

namespace zb {
namespace {
// Grows with every addChild on any node and breaks ties between siblings of equal z-order: the
// later arrival is drawn on top.
uint64_t gArrival = 0;
// Nodes live and die on the frame thread only; plain counts are enough.
size_t gLiveNodes = 0;
size_t gRunningActions = 0;
size_t gTimers = 0;
// Slack for rounding when frame times are summed, so that a timer a hair short of its time does
// not wait another whole frame.
constexpr double kTimeEpsilon = 1e-6;
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
}  // namespace

Node::Node() {
    ++gLiveNodes;
}

Node::~Node() {
    --gLiveNodes;
    if (physicsBody_) physicsBody_->detach();
    if (inScheduler_)
        if (Scheduler* s = Scheduler::current()) s->remove(this);
    // Children can outlive this node when someone else holds a pointer to them; they must not keep
    // a dangling parent.
    for (auto& c : children_) c->parent_ = nullptr;
}

// The counts live in the constructors and destructors, so they stay right whichever way an action
// or timer is dropped.
Node::Running::Running() {
    ++gRunningActions;
}
Node::Running::~Running() {
    --gRunningActions;
}
Node::Timer::Timer() {
    ++gTimers;
}
Node::Timer::~Timer() {
    --gTimers;
}

size_t Node::liveCount() {
    return gLiveNodes;
}
size_t Node::runningActionCount() {
    return gRunningActions;
}
size_t Node::timerCount() {
    return gTimers;
}

void Node::addChild(NodePtr child, int zOrder, int tag) {
    // A child that already has a parent is ignored, not moved: remove it from the old parent
    // first.
    if (!child || child.get() == this || child->parent_) return;
    child->parent_ = this;
    child->zOrder_ = zOrder;
    if (tag != kNoTag) child->tag_ = tag;
    child->arrival_ = ++gArrival;
    child->cleanedUp_ = false;
    children_.push_back(child);
    childrenDirty_ = true;
    // Comes last, so that onEnter finds the child linked, tagged and in the list. In a tree that
    // is not running yet, the parent's own onEnter does this later.
    if (running_) child->onEnter();
}

void Node::removeChild(Node* child, bool cleanup) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [child](const NodePtr& c) { return c.get() == child; });
    if (it == children_.end()) return;
    NodePtr keep = *it;  // lives until the end of this call even when nothing else holds it
    children_.erase(it);
    // The child has left the list by now but keeps its parent_ until the end, so onExit and
    // cleanup can still look up the tree.
    if (keep->running_) keep->onExit();
    if (cleanup) keep->cleanup();
    keep->parent_ = nullptr;
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* c = getChildByTag(tag)) removeChild(c, cleanup);
}

void Node::removeAllChildren(bool cleanup) {
    std::vector<NodePtr> old;
    // The list is emptied first, so callbacks that add or remove children work on the new list and
    // leave this loop alone.
    old.swap(children_);
    for (auto& c : old) {
        if (c->running_) c->onExit();
        if (cleanup) c->cleanup();
        c->parent_ = nullptr;
    }
}

void Node::removeFromParent(bool cleanup) {
    if (parent_) parent_->removeChild(this, cleanup);
}

Node* Node::getChildByTag(int tag) const {
    for (const auto& c : children_)
        if (c->tag_ == tag) return c.get();
    return nullptr;
}

void Node::sortChildren() {
    if (!childrenDirty_) return;
    std::stable_sort(children_.begin(), children_.end(), [](const NodePtr& a, const NodePtr& b) {
        return a->zOrder_ != b->zOrder_ ? a->zOrder_ < b->zOrder_ : a->arrival_ < b->arrival_;
    });
    childrenDirty_ = false;
}

// Only marks the parent's list; the new order shows after the next sortChildren. The arrival
// number stays, so ties still go by the time of adding.
void Node::setZOrder(int z) {
    if (z == zOrder_) return;
    zOrder_ = z;
    if (parent_) parent_->childrenDirty_ = true;
}

void Node::setPosition(Vec2 p) {
    position_ = p;
    if (physicsBody_) physicsBody_->placeFromNode();
}
void Node::setAnchor(Vec2 a) {
    anchor_ = a;
}
void Node::setContentSize(Size s) {
    contentSize_ = s;
}
void Node::setScaleXY(float sx, float sy) {
    scaleX_ = sx;
    scaleY_ = sy;
}
void Node::setRotation(float degrees) {
    rotation_ = degrees;
    if (physicsBody_) physicsBody_->placeFromNode();
}

void Node::setPhysicsBody(std::shared_ptr<PhysicsBody> body) {
    if (body == physicsBody_) return;
    if (physicsBody_) physicsBody_->detach();
    // The by-value parameter keeps the body alive while its former node lets go of it.
    if (body && body->node_) body->node_->setPhysicsBody(nullptr);  // a body moves one node
    physicsBody_ = std::move(body);
    if (physicsBody_) physicsBody_->attach(this);
}

// With content size 100 x 40, anchor (0.5, 0.5), scale 2, no rotation and position (10, 20), the
// anchor point is (50, 20) and the translation is (10 - 100, 20 - 40) = (-90, -20). The node's
// point (50, 20) then lands on (10, 20), its position.
Affine Node::localTransform() const {
    // translate(position) * rotate(clockwise) * scale * translate(-anchor point)
    const float rad = -rotation_ * kDegToRad;
    const float cs = std::cos(rad), sn = std::sin(rad);
    const float ax = anchor_.x * contentSize_.width, ay = anchor_.y * contentSize_.height;
    Affine t;
    t.a = cs * scaleX_;
    t.b = sn * scaleX_;
    t.c = -sn * scaleY_;
    t.d = cs * scaleY_;
    t.tx = position_.x - (t.a * ax + t.c * ay);
    t.ty = position_.y - (t.b * ax + t.d * ay);
    return t;
}

Affine Node::worldTransform() const {
    Affine t = localTransform();
    // Each ancestor is multiplied in on the left, so a point goes through the node's own transform
    // first and the root's last.
    for (const Node* p = parent_; p; p = p->parent_) t = p->localTransform() * t;
    return t;
}

Vec2 Node::convertToNodeSpace(Vec2 world) const {
    return worldTransform().inverse().apply(world);
}
Vec2 Node::convertToWorldSpace(Vec2 local) const {
    return worldTransform().apply(local);
}

bool Node::containsWorldPoint(Vec2 world) const {
    const Vec2 p = convertToNodeSpace(world);
    return p.x >= 0 && p.y >= 0 && p.x <= contentSize_.width && p.y <= contentSize_.height;
}

Rect Node::boundingBox() const {
    const Affine t = localTransform();
    // All four corners are needed: once the node is rotated or has a negative scale, any of them
    // can be the lowest or the highest.
    const Vec2 corners[4] = {t.apply({0, 0}), t.apply({contentSize_.width, 0}),
                             t.apply({0, contentSize_.height}),
                             t.apply({contentSize_.width, contentSize_.height})};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Vec2& c : corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

void Node::onEnter() {
    running_ = true;
    if (physicsBody_) physicsBody_->joinWorld();
    // A copy: a child's onEnter may add or remove siblings.
    std::vector<NodePtr> kids = children_;
    // running_ is already true here, so a child added by a sibling's onEnter has entered on its
    // own; the test keeps it from entering twice, and skips children removed meanwhile.
    for (auto& c : kids)
        if (c->parent_ == this && !c->running_) c->onEnter();
}

void Node::onExit() {
    running_ = false;
    if (physicsBody_) physicsBody_->leaveWorld();
    std::vector<NodePtr> kids = children_;
    for (auto& c : kids)
        if (c->running_) c->onExit();
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    wantsUpdate_ = false;
    // Makes isActive() false even while running. addChild, runAction, a newly made timer and
    // scheduleUpdate clear it again.
    cleanedUp_ = true;
    if (EventDispatcher* d = EventDispatcher::current()) d->removeListenersFor(this);
    for (auto& c : children_) c->cleanup();
}

void Node::registerWithScheduler() {
    // The flag keeps the node from being added twice. With no current scheduler it stays false, so
    // the next call tries again.
    if (inScheduler_) return;
    if (Scheduler* s = Scheduler::current()) {
        s->add(this);
        inScheduler_ = true;
    }
}

Action* Node::runAction(ActionPtr action) {
    if (!action) return nullptr;
    auto r = std::make_unique<Running>();
    r->action = std::move(action);
    Action* a = r->action.get();
    // The action gets the address of the cancelled flag. Running sits on the heap, so that address
    // holds when the vector grows or the entry moves to the graveyard.
    a->start(this, &r->cancelled);
    actions_.push_back(std::move(r));
    cleanedUp_ = false;
    registerWithScheduler();
    return a;
}

void Node::stopAllActions() {
    for (auto& r : actions_) {
        if (!r) continue;
        r->cancelled = true;
        graveyard_.push_back(std::move(r));
    }
    actions_.clear();
    // During a tick one of these actions may be the one now in step(), so freeing waits for
    // dropDeadWork.
    if (ticking_ == 0) graveyard_.clear();
}

void Node::stopAction(Action* action) {
    for (auto& r : actions_) {
        if (r && r->action.get() == action) {
            r->cancelled = true;
            graveyard_.push_back(std::move(r));
        }
    }
    std::erase(actions_, nullptr);
    if (ticking_ == 0) graveyard_.clear();
}

size_t Node::numberOfRunningActions() const {
    return static_cast<size_t>(std::count_if(actions_.begin(), actions_.end(),
                                             [](auto& r) { return r && !r->cancelled; }));
}

void Node::tickActions(float dt) {
    ++ticking_;
    // Taken once, so actions appended by a step don't lengthen this pass. The loop also tests the
    // current size, because a step that stops actions shrinks the list.
    const size_t count = actions_.size();
    for (size_t i = 0; i < count && i < actions_.size(); ++i) {
        Running* r = actions_[i].get();
        if (!r || r->cancelled) continue;
        r->action->step(dt);
        // r is still valid even if the step stopped it: the graveyard is not emptied while
        // ticking_ is above zero.
        if (!r->cancelled && r->action->isDone()) {
            r->cancelled = true;
            // It may have been moved by a stop during the step; find it where it is now.
            for (auto& slot : actions_)
                if (slot.get() == r) graveyard_.push_back(std::move(slot));
        }
    }
    --ticking_;
    dropDeadWork();
}

void Node::schedule(TimerFn fn, float interval, int repeat, float delay, const std::string& key) {
    for (auto& t : timers_) {
        if (t && !t->dead && t->key == key) {  // rescheduling a key replaces its settings
            t->fn = std::move(fn);
            t->interval = interval;
            t->repeat = repeat;
            t->delay = delay;
            t->elapsed = 0;
            t->started = false;
            return;
        }
    }
    auto t = std::make_unique<Timer>();
    t->key = key;
    t->fn = std::move(fn);
    t->interval = interval < 0 ? 0 : interval;
    t->repeat = repeat;
    t->delay = delay < 0 ? 0 : delay;
    timers_.push_back(std::move(t));
    cleanedUp_ = false;
    registerWithScheduler();
}

void Node::unschedule(const std::string& key) {
    // Timers are only marked here, never erased, so tickTimers keeps its index and its pointer
    // when a callback unschedules something.
    for (auto& t : timers_)
        if (t && t->key == key) t->dead = true;
    if (ticking_ == 0) dropDeadWork();
}

void Node::unscheduleAllCallbacks() {
    for (auto& t : timers_)
        if (t) t->dead = true;
    if (ticking_ == 0) dropDeadWork();
}

bool Node::isScheduled(const std::string& key) const {
    return std::any_of(timers_.begin(), timers_.end(),
                       [&](auto& t) { return t && !t->dead && t->key == key; });
}

void Node::tickTimers(float dt) {
    ++ticking_;
    const size_t count = timers_.size();
    for (size_t i = 0; i < count && i < timers_.size(); ++i) {
        Timer* t = timers_[i].get();
        if (!t || t->dead) continue;
        t->elapsed += dt;
        // A positive delay replaces the interval for the first run only. Interval 0.5, delay 2 and
        // repeat 2 give runs at 2, 2.5 and 3 seconds: the first one plus two extra.
        const float due = t->started ? t->interval : (t->delay > 0 ? t->delay : t->interval);
        if (t->elapsed + kTimeEpsilon < due) continue;
        const float since = static_cast<float>(t->elapsed);
        // Time left over is carried on, and a timer runs at most once per tick. With interval 0.5
        // and a frame of 1.25, the callback gets 1.25, 0.75 remains, and the next tick runs it
        // again. The max() removes the tiny negative rest that the epsilon allows.
        t->elapsed = due > 0 ? std::max(0.0, t->elapsed - due) : 0.0;
        t->started = true;
        // Settled before the call: a timer on its last run is already dead, so a callback that
        // schedules the same key gets a new timer instead of changing this one.
        if (t->repeat == 0)
            t->dead = true;
        else if (t->repeat > 0)
            --t->repeat;
        TimerFn fn = t->fn;  // the timer may be replaced while it runs
        fn(since);
    }
    --ticking_;
    dropDeadWork();
}

void Node::dropDeadWork() {
    // ticking_ is a depth shared by actions and timers, so a nested tick leaves the cleaning to
    // the outermost one.
    if (ticking_ != 0) return;
    std::erase_if(actions_, [](auto& r) { return !r || r->cancelled; });
    std::erase_if(timers_, [](auto& t) { return !t || t->dead; });
    graveyard_.clear();
}

bool Node::hasScheduledWork() const {
    return wantsUpdate_ || !actions_.empty() || !timers_.empty();
}

void Node::scheduleUpdate() {
    wantsUpdate_ = true;
    cleanedUp_ = false;
    registerWithScheduler();
}

void Node::unscheduleUpdate() {
    wantsUpdate_ = false;
}

void Node::update(float) {}

void Node::prepareTree(uint32_t& order) {
    sortChildren();
    size_t i = 0;
    // Children with negative z-order lie behind their parent and get lower numbers. With order at
    // 0, one child at z -1 and one at z 0, the numbers are 1 for the first child, 2 for this node
    // and 3 for the other. visit draws in the same sequence.
    for (; i < children_.size() && children_[i]->zOrder_ < 0; ++i) children_[i]->prepareTree(order);
    drawOrder_ = ++order;
    for (; i < children_.size(); ++i) children_[i]->prepareTree(order);
}

void Node::visit(Renderer& r, const Affine& parentWorld, float parentOpacity,
                 Color3 parentColor) const {
    // Hides the whole subtree, not just this node.
    if (!visible_) return;
    const Affine world = parentWorld * localTransform();
    // Opacity and colour multiply down the tree: 128 under 128 gives an opacity of about 0.25, and
    // a colour channel of 128 * 128 / 255 = 64.
    const float opacity = parentOpacity * (opacity_ / 255.0f);
    const Color3 tint{static_cast<uint8_t>(parentColor.r * color_.r / 255),
                      static_cast<uint8_t>(parentColor.g * color_.g / 255),
                      static_cast<uint8_t>(parentColor.b * color_.b / 255)};
    size_t i = 0;
    for (; i < children_.size() && children_[i]->zOrder_ < 0; ++i)
        children_[i]->visit(r, world, opacity, tint);
    draw(r, world, opacity, tint);
    for (; i < children_.size(); ++i) children_[i]->visit(r, world, opacity, tint);
    // Drawn after the children, so the ring lies on top of the subtree.
    if (r.highlight() == this) r.drawFocusRing(world, contentSize_, opacity);
}

void Node::draw(Renderer&, const Affine&, float, Color3) const {}

}  // namespace zb
