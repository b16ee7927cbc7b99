/*
 * Turns touches into movement of an inner container and steps that movement in update(). The touch
 * handlers follow one finger, moving the container directly while it drags and summing the
 * distance. update() turns that distance into a speed; after release glide() uses the speed up,
 * and then springBack() returns the container to its limits. The container's position is itself
 * the scroll offset, so there is no second copy to keep in step. Views come from create(), because
 * the offset methods need a container to be there.
 */
#include "engine/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "engine/renderer.h"

namespace zb {
namespace {

constexpr float kNewestSampleWeight = 0.5f;   // smoothing of the finger's speed, per frame
constexpr float kGlideKeptPerFrame = 0.95f;   // speed kept per 1/60 s while gliding
constexpr float kPastEndKeptPerFrame = 0.6f;  // speed kept per 1/60 s beyond an end
constexpr float kStopSpeed = 5.0f;            // points per second; slower is a stop
constexpr float kPastEndResistance = 0.5f;    // a finger beyond an end moves the list half as far
constexpr float kMaxPastEnd = 80.0f;          // points a list can be pulled beyond an end
constexpr float kSpringRate = 12.0f;          // per second: how fast a pulled list returns
constexpr float kSnapDistance = 0.5f;         // points from the end where the spring stops
constexpr float kFrameSeconds = 1.0f / 60.0f;

}  // namespace

ScrollView::ScrollView() = default;

std::shared_ptr<ScrollView> ScrollView::create(Size viewSize) {
    auto v = std::make_shared<ScrollView>();
    v->setContentSize(viewSize);
    auto inner = Node::create();
    inner->setContentSize(viewSize);
    v->setContainer(std::move(inner));
    return v;
}

void ScrollView::addChild(NodePtr child, int zOrder, int tag) {
    // The container itself must go to the view; anything else is passed on to the container.
    if (container_ && child != container_)
        container_->addChild(std::move(child), zOrder, tag);
    else
        Node::addChild(std::move(child), zOrder, tag);
}

void ScrollView::setContainer(NodePtr container) {
    if (!container) return;
    if (container_) Node::removeChild(container_.get());
    container_ = std::move(container);
    // With the anchor at the bottom left, the position is the container's lower corner, which the
    // offset arithmetic relies on.
    container_->setAnchor({0, 0});
    Node::addChild(container_, 0, kNoTag);
    container_->setPosition(0, minOffsetY());
}

void ScrollView::setInnerSize(Size size) {
    container_->setContentSize(size);
    // Setting the current offset again clamps it to the limits of the new size, and also stops a
    // glide.
    setContentOffset(contentOffset());
}

Size ScrollView::innerSize() const {
    return container_->contentSize();
}

Vec2 ScrollView::contentOffset() const {
    return container_->position();
}

float ScrollView::minOffsetY() const {
    // At scale 1, a frame 300 high with a container 1000 high gives -700, and maxOffsetY() gives
    // 0. A container 200 high gives 100 for both, so it has just one resting place.
    return contentSize().height - innerSize().height * container_->scaleY();
}

float ScrollView::maxOffsetY() const {
    // Never below minOffsetY(), which std::clamp requires of its bounds.
    return std::max(0.0f, minOffsetY());
}

void ScrollView::setContentOffset(Vec2 offset) {
    velocity_ = 0;
    container_->setPosition(offset.x, std::clamp(offset.y, minOffsetY(), maxOffsetY()));
}

bool ScrollView::isMoving() const {
    const float y = contentOffset().y;
    // The end tests also make this true while a finger holds the list beyond an end.
    return velocity_ != 0 || y < minOffsetY() || y > maxOffsetY();
}

void ScrollView::onEnter() {
    Node::onEnter();
    scheduleUpdate();
    EventDispatcher* d = EventDispatcher::current();
    // A listener that is already registered is kept, so entering twice does not deliver each touch
    // twice.
    if (!d || listener_ != 0) return;
    TouchHandlers h;
    h.began = [this](const std::vector<Touch>& t) { began(t); };
    h.moved = [this](const std::vector<Touch>& t) { moved(t); };
    h.ended = [this](const std::vector<Touch>& t) { ended(t); };
    h.cancelled = [this](const std::vector<Touch>& t) {
        const TapListener tap = std::move(onTap_);  // a cancelled touch is no tap
        ended(t);
        onTap_ = tap;
    };
    listener_ = d->addTouchListener(this, h);
}

void ScrollView::onExit() {
    // The handlers capture this, so they must not stay registered once the view has left.
    if (EventDispatcher* d = EventDispatcher::current()) d->removeListener(listener_);
    listener_ = 0;
    // Forgetting the finger keeps a view that is entered again from waiting for a touch whose end
    // it never heard.
    finger_ = -1;
    dragging_ = false;
    Node::onExit();
}

bool ScrollView::shownOnScreen() const {
    if (!isActive()) return false;
    for (const Node* n = this; n; n = n->parent())
        if (!n->visible()) return false;
    return true;
}

void ScrollView::began(const std::vector<Touch>& touches) {
    // While one finger is followed, further fingers are ignored.
    if (!touchEnabled_ || finger_ >= 0 || !shownOnScreen()) return;
    for (const Touch& t : touches) {
        if (!containsWorldPoint(t.location)) continue;
        finger_ = t.id;
        start_ = last_ = t.location;
        dragging_ = false;
        velocity_ = 0;  // a finger on a gliding list stops it
        movedThisFrame_ = 0;
        return;
    }
}

void ScrollView::moved(const std::vector<Touch>& touches) {
    for (const Touch& t : touches) {
        if (t.id != finger_) continue;
        // Only vertical travel counts, and exactly 8 points is still a tap. A finger going from
        // 100 to 109 starts the drag but moves nothing; going on to 112 moves the list by 3.
        if (!dragging_ && std::fabs(t.location.y - start_.y) > kScrollDragThreshold) {
            dragging_ = true;
            last_ = t.location;  // the list follows from here, without a jump
        }
        if (!dragging_) return;
        const float dy = t.location.y - last_.y;
        dragBy(dy);
        // The finger's full travel is counted, even where dragBy() halves it beyond an end.
        movedThisFrame_ += dy;
        last_ = t.location;
        return;
    }
}

void ScrollView::ended(const std::vector<Touch>& touches) {
    for (const Touch& t : touches) {
        if (t.id != finger_) continue;
        const bool tap = !dragging_;
        // The state is reset before the listener runs, so the listener finds the view free of a
        // finger. velocity_ is kept, as the glide starts from it.
        finger_ = -1;
        dragging_ = false;
        if (tap && onTap_ && containsWorldPoint(t.location)) {
            // A copy is called, so the listener may replace or clear onTap_ while it runs.
            TapListener fn = onTap_;
            fn(container_->convertToNodeSpace(t.location));
        }
        return;
    }
}

void ScrollView::dragBy(float dy) {
    float y = contentOffset().y;
    const float lo = minOffsetY(), hi = maxOffsetY();
    // Only movement further out is damped. With the upper limit at 0 and the list resting there, a
    // finger step of 10 moves it 5; a step back inwards counts in full.
    if ((y + dy > hi && dy > 0) || (y + dy < lo && dy < 0)) dy *= kPastEndResistance;
    y = std::clamp(y + dy, lo - kMaxPastEnd, hi + kMaxPastEnd);
    container_->setPosition(contentOffset().x, y);
}

void ScrollView::update(float dt) {
    if (dragging_) {
        // Ten points in 1/60 s is a sample of 600. From rest the speed becomes 300, then 450 on a
        // second such frame. A finger that stops moving gives samples of 0, which halve the speed
        // each frame, so pausing before release weakens the glide.
        const float sample = dt > 0 ? movedThisFrame_ / dt : 0.0f;
        velocity_ += (sample - velocity_) * kNewestSampleWeight;
        movedThisFrame_ = 0;
        return;
    }
    if (finger_ >= 0) return;  // a finger rests on the list: it holds still
    if (velocity_ != 0) glide(dt);
    // Tested afresh, not as an else: the frame in which the glide stops can already start the
    // spring.
    if (velocity_ == 0) springBack(dt);
}

void ScrollView::glide(float dt) {
    float y = contentOffset().y + velocity_ * dt;
    const float lo = minOffsetY(), hi = maxOffsetY();
    const bool pastEnd = y < lo || y > hi;
    const float kept = pastEnd ? kPastEndKeptPerFrame : kGlideKeptPerFrame;
    // The power makes the slowdown depend on time, not on frame count. A speed of 600 falls to 570
    // after 1/60 s and to 541.5 after 1/30 s, the same as two short frames.
    velocity_ *= std::pow(kept, dt / kFrameSeconds);
    if (std::fabs(velocity_) < kStopSpeed) velocity_ = 0;
    y = std::clamp(y, lo - kMaxPastEnd, hi + kMaxPastEnd);
    container_->setPosition(contentOffset().x, y);
}

void ScrollView::springBack(float dt) {
    float y = contentOffset().y;
    const float target = std::clamp(y, minOffsetY(), maxOffsetY());
    if (y == target) return;
    // The exponential share stays below 1 for any positive dt, so a long frame cannot overshoot.
    // At 1/60 s it is about 0.18: a list pulled 80 points out comes back about 14.5.
    y += (target - y) * (1.0f - std::exp(-kSpringRate * dt));
    // The curve alone only approaches the target, so the last half point is jumped to let
    // isMoving() become false.
    if (std::fabs(target - y) < kSnapDistance) y = target;
    container_->setPosition(contentOffset().x, y);
}

void ScrollView::visit(Renderer& r, const Affine& parentWorld, float parentOpacity,
                       Color3 parentColor) const {
    if (!visible()) return;
    const Affine world = parentWorld * localTransform();
    const Size s = contentSize();
    const Vec2 c[4] = {world.apply({0, 0}), world.apply({s.width, 0}), world.apply({0, s.height}),
                       world.apply({s.width, s.height})};
    // The clip is an upright rectangle, so it is the bounding box of all four mapped corners;
    // under rotation or a negative scale the first corner need not be the lowest.
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const Vec2& p : c) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    r.pushClip({{x0, y0}, {x1 - x0, y1 - y0}});
    Node::visit(r, parentWorld, parentOpacity, parentColor);
    r.popClip();
}

}  // namespace zb
