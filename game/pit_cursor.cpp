/*
 * Turns key and pad presses into a ring on one cat and into the touch events a finger on that cat
 * would send. A press first settles on a cat in sight, then any touch goes out through the
 * director's event dispatcher. The cursor's state is the cat's tag, whether a touch is open, and
 * the last place the cat was seen, from which a replacement is sought. Cats and ring are placed in
 * pit points; touchPoint() converts to world space for sending.
 */
#include "game/pit_cursor.h"

#include <array>
#include <cmath>
#include <limits>

#include "engine/director.h"
#include "engine/sprite.h"
#include "game/pit_layer.h"

namespace zabolin {
namespace {
constexpr int kRingZ = 12;  // over the chain's dots, under the clearing and the pop-ups
constexpr float kPi = 3.14159265f;
// Where a covered centre looks for a point of its own: rings at these shares of the radius.
constexpr std::array<float, 3> kProbeShares = {0.35f, 0.6f, 0.85f};
constexpr int kProbeAngles = 8;
constexpr float kCatHalf = 30.0f;  // points; the probes keep within the round body
}  // namespace

int nearestInDirection(const std::vector<CatSpot>& cats, int fromTag, zb::Vec2 from,
                       zb::Vec2 direction) {
    const float dl = std::hypot(direction.x, direction.y);
    if (dl <= 0) return 0;
    const float ux = direction.x / dl, uy = direction.y / dl;
    const float cone = std::cos(kCursorConeDeg * kPi / 180.0f);
    int best = 0;
    float bestCost = std::numeric_limits<float>::max();
    for (const CatSpot& s : cats) {
        if (s.tag == fromTag) continue;
        const float dx = s.at.x - from.x, dy = s.at.y - from.y;
        const float d = std::hypot(dx, dy);
        // A cat exactly at the start has no direction, and its zero distance would be divided by
        // below.
        if (d <= 0) continue;
        const float along = (dx * ux + dy * uy) / d;  // cosine of the angle off the line
        // A smaller cosine means a wider angle. The slack keeps a cat lying exactly 45 degrees off
        // from being lost to rounding.
        if (along < cone - 1e-6f) continue;
        // Rounding can lift the cosine just above 1, where acos gives NaN and the cat straight
        // ahead would never win the comparison.
        const float off = std::acos(std::min(1.0f, along)) * 180.0f / kPi;
        // A cat 100 points away and 22.5 degrees off costs 100 * 1.5 = 150, so one straight ahead
        // at 140 beats it.
        const float cost = d * (1.0f + off / kCursorConeDeg);
        if (cost < bestCost) {
            bestCost = cost;
            best = s.tag;
        }
    }
    return best;
}

int nearestTo(const std::vector<CatSpot>& cats, zb::Vec2 at) {
    int best = 0;
    float bestD = std::numeric_limits<float>::max();
    for (const CatSpot& s : cats) {
        const float d = std::hypot(s.at.x - at.x, s.at.y - at.y);
        if (d < bestD) {
            bestD = d;
            best = s.tag;
        }
    }
    return best;
}

// The cats a finger could take now: those in sight.
std::vector<CatSpot> PitCursor::spots() const {
    std::vector<CatSpot> out;
    for (int i = 0; i < rules::kSlotCount; ++i) {
        const zb::Sprite* c = pit_.catByTag(rules::kCatTagBase + i);
        if (c && pit_.inSight(c)) out.push_back({rules::kCatTagBase + i, c->position()});
    }
    return out;
}

// Keeps the present cat while it is in sight, even if another is nearer. With no cat in sight the
// tag becomes 0.
bool PitCursor::settle() {
    const zb::Sprite* c = tag_ ? pit_.catByTag(tag_) : nullptr;
    if (c && pit_.inSight(c)) return true;
    const std::vector<CatSpot> all = spots();
    // A cursor that never had a cat starts in the middle of the pit, low down where cats rest.
    const zb::Vec2 from =
        lastAt_.x >= 0 ? lastAt_ : zb::Vec2{pit_.visibleSize.width / 2, pit_.sightLine() / 3};
    tag_ = nearestTo(all, from);
    return tag_ != 0;
}

void PitCursor::show() {
    if (!ring_) {
        auto ring = zb::Sprite::create(kRingPicture);
        ring->setName(kRingName);
        ring_ = ring.get();
        pit_.addChild(std::move(ring), kRingZ);
        ring_->schedule([this](float) { follow(); }, 0.0f, "follow");
    }
    shown_ = true;
    follow();
}

bool PitCursor::move(zb::Vec2 direction) {
    if (!settle()) return false;
    if (!shown_) {
        show();
        return true;
    }
    const int next = wouldGo(direction);
    // No cat lies that way: the cursor stays put, but the press still counts as handled.
    if (next == 0) return true;
    tag_ = next;
    follow();
    if (held_) send(zb::TouchPhase::Moved, touchPoint(tag_));
    return true;
}

// Does not settle first, so asking changes nothing; a cursor whose cat has gone answers 0.
int PitCursor::wouldGo(zb::Vec2 direction) const {
    const zb::Sprite* c = tag_ ? pit_.catByTag(tag_) : nullptr;
    return c ? nearestInDirection(spots(), tag_, c->position(), direction) : 0;
}

bool PitCursor::hold(bool down) {
    if (!down) {
        if (!held_) return false;
        held_ = false;
        // Lifts at the last point sent, so the release works even when the cat has since been
        // cleared.
        send(zb::TouchPhase::Ended, touchLast_);
        return true;
    }
    if (held_) drop();  // a release the window never told of
    if (!settle()) return false;
    if (!shown_) show();
    // The mouse's finger is drawing a chain: the key's would only let go of it.
    if (pit_.isChaining) return true;
    held_ = true;
    send(zb::TouchPhase::Began, touchPoint(tag_));
    return true;
}

// The tag and last place are kept, so the next show resumes on the same cat if it is still in
// sight.
void PitCursor::hide() {
    shown_ = false;
    if (ring_) ring_->setVisible(false);
}

void PitCursor::drop() {
    if (!held_) return;
    held_ = false;
    send(zb::TouchPhase::Cancelled, touchLast_);
}

void PitCursor::follow() {
    if (!ring_) return;
    ring_->setVisible(shown_);
    // A hidden ring does not settle, so the tag may be out of date until the next press.
    if (!shown_ || !settle()) return;
    lastAt_ = pit_.catByTag(tag_)->position();
    ring_->setPosition(lastAt_);
}

zb::Vec2 PitCursor::touchPoint(int tag) const {
    const zb::Sprite* c = pit_.catByTag(tag);
    if (!c) return touchLast_;
    const zb::Vec2 at = c->position();
    if (pit_.catTagAt(at) == tag) return pit_.convertToWorldSpace(at);
    for (float share : kProbeShares)
        for (int i = 0; i < kProbeAngles; ++i) {
            // Eight steps of 45 degrees on each ring, at 10.5, 18 and 25.5 points from the centre,
            // inner ring first.
            const float a = 2 * kPi * static_cast<float>(i) / kProbeAngles;
            const zb::Vec2 p{at.x + share * kCatHalf * std::cos(a),
                             at.y + share * kCatHalf * std::sin(a)};
            if (pit_.catTagAt(p) == tag) return pit_.convertToWorldSpace(p);
        }
    return pit_.convertToWorldSpace(at);
}

void PitCursor::send(zb::TouchPhase phase, zb::Vec2 at) {
    if (phase == zb::TouchPhase::Began) touchStart_ = touchLast_ = at;
    const std::vector<zb::Touch> t{zb::Touch{0, at, touchLast_, touchStart_}};
    // Updated only after the touch is built, so a move carries the point it came from as well as
    // the new one.
    touchLast_ = at;
    zb::EventDispatcher& ev = zb::Director::get()->events();
    switch (phase) {
        case zb::TouchPhase::Began:
            ev.touchesBegan(t);
            break;
        case zb::TouchPhase::Moved:
            ev.touchesMoved(t);
            break;
        case zb::TouchPhase::Ended:
            ev.touchesEnded(t);
            break;
        case zb::TouchPhase::Cancelled:
            ev.touchesCancelled(t);
            break;
    }
}

}  // namespace zabolin
