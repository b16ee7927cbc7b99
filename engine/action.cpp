/*
 * Runs timed changes on a node: the factory functions near the end build a tree of actions, each
 * parent owning its children, and the tree is started on a target and then stepped with the
 * seconds of each frame. An interval action turns elapsed time into a progress value and passes it
 * to update(), which sets the node's property from the value captured at start. Containers step
 * their children and read overflow(), the time a child did not use, to feed the next one within
 * the same frame. start() must come before step() and resets the progress, which is what lets a
 * repeat run the same objects again. The whole tree shares one cancelled flag, which containers
 * check after each child's step, because a callback may stop the action in the middle of a frame.
 */
#include "engine/action.h"

#include <algorithm>

#include "engine/node.h"

namespace zb {
namespace {
constexpr double kTimeEpsilon = 1e-6;  // seconds; absorbs float sums of 1/60 steps

// Base for actions without length: run() is called on the first step after a start, and later
// steps do nothing until the next start.
class InstantAction : public Action {
  public:
    void step(float) override {
        if (done_) return;
        // Set before run(), so a step made from inside the callback returns at once instead of
        // running it again.
        done_ = true;
        overflowSec_ = 0;
        run();
    }
    void start(Node* target, const bool* cancelled) override {
        Action::start(target, cancelled);
        done_ = false;
    }
    bool isDone() const override { return done_; }
    virtual void run() = 0;
    void setOverflow(double s) { overflowSec_ = s; }
    double overflow() const override { return overflowSec_; }

  private:
    bool done_ = false;
    double overflowSec_ = 0;
};

class CallAction final : public InstantAction {
  public:
    explicit CallAction(std::function<void()> fn) : fn_(std::move(fn)) {}
    void run() override {
        if (fn_) fn_();
    }

  private:
    std::function<void()> fn_;
};

class RemoveSelfAction final : public InstantAction {
  public:
    void run() override {
        if (target_) target_->removeFromParent(true);
    }
};

class DelayAction final : public IntervalAction {
  public:
    using IntervalAction::IntervalAction;
    void update(float) override {}
};

// A negative from means the fade begins at the opacity the node has when started. fadeIn and
// fadeOut give a fixed start instead, so the node jumps to it on the first step.
class FadeToAction final : public IntervalAction {
  public:
    FadeToAction(float d, int to, int from = -1) : IntervalAction(d), to_(to), fixedFrom_(from) {}
    void start(Node* t, const bool* c) override {
        IntervalAction::start(t, c);
        from_ = fixedFrom_ >= 0 ? fixedFrom_ : t->opacity();
    }
    void update(float p) override {
        float v = from_ + (to_ - from_) * p;
        // Adding 0.5 rounds to the nearest value: 255 to 80 at half way is 167.5, stored as 168.
        // The clamp must come before the cast, since an easing curve such as backOut can push
        // progress past 1 and the result out of a byte's range.
        target_->setOpacity(static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)));
    }

  private:
    int to_, fixedFrom_, from_ = 255;
};

class ScaleToAction final : public IntervalAction {
  public:
    ScaleToAction(float d, float sx, float sy) : IntervalAction(d), toX_(sx), toY_(sy) {}
    void start(Node* t, const bool* c) override {
        IntervalAction::start(t, c);
        fromX_ = t->scaleX();
        fromY_ = t->scaleY();
    }
    void update(float p) override {
        target_->setScaleXY(fromX_ + (toX_ - fromX_) * p, fromY_ + (toY_ - fromY_) * p);
    }

  private:
    float toX_, toY_, fromX_ = 1, fromY_ = 1;
};

// Each update is computed from the starting angle, not added to the last one, so rounding does not
// pile up during a run. A repeat starts again from the angle reached and keeps turning.
class RotateByAction final : public IntervalAction {
  public:
    RotateByAction(float d, float deg) : IntervalAction(d), by_(deg) {}
    void start(Node* t, const bool* c) override {
        IntervalAction::start(t, c);
        from_ = t->rotation();
    }
    void update(float p) override { target_->setRotation(from_ + by_ * p); }

  private:
    float by_, from_ = 0;
};

class MoveAction final : public IntervalAction {
  public:
    MoveAction(float d, Vec2 v, bool relative) : IntervalAction(d), v_(v), relative_(relative) {}
    void start(Node* t, const bool* c) override {
        IntervalAction::start(t, c);
        from_ = t->position();
        // Both kinds of move become a start plus an offset: moveTo x = 100 from x = 30 gives an
        // offset of 70. Started again, a relative move goes further, while an absolute one stays
        // at its goal.
        by_ = relative_ ? v_ : v_ - from_;
    }
    void update(float p) override { target_->setPosition(from_ + by_ * p); }

  private:
    Vec2 v_, from_, by_;
    bool relative_;
};

class TintToAction final : public IntervalAction {
  public:
    TintToAction(float d, Color3 to) : IntervalAction(d), to_(to) {}
    void start(Node* t, const bool* c) override {
        IntervalAction::start(t, c);
        from_ = t->color();
    }
    void update(float p) override {
        auto mix = [p](uint8_t a, uint8_t b) {
            return static_cast<uint8_t>(std::clamp(a + (b - a) * p + 0.5f, 0.0f, 255.0f));
        };
        target_->setColor({mix(from_.r, to_.r), mix(from_.g, to_.g), mix(from_.b, to_.b)});
    }

  private:
    Color3 to_, from_;
};

// Runs an interval action along an easing curve of its progress.
class EasedAction final : public IntervalAction {
  public:
    // The base is initialised before inner_, so the duration is read while inner still holds the
    // action.
    EasedAction(ActionPtr inner, float (*curve)(float))
        : IntervalAction(inner->duration()), inner_(std::move(inner)), curve_(curve) {}
    void start(Node* t, const bool* c) override {
        IntervalAction::start(t, c);
        // The inner action is started to capture its starting values but never stepped; this
        // object keeps the time.
        inner_->start(t, c);
    }
    void update(float p) override {
        // Only an interval action can be eased. Any other kind passes its duration without effect.
        if (auto* in = dynamic_cast<IntervalAction*>(inner_.get())) in->update(curve_(p));
    }

  private:
    ActionPtr inner_;
    float (*curve_)(float);
};

class SequenceAction final : public Action {
  public:
    explicit SequenceAction(std::vector<ActionPtr> steps) : steps_(std::move(steps)) {
        std::erase(steps_, nullptr);
        for (auto& s : steps_) total_ += s->duration();
    }
    void start(Node* t, const bool* c) override {
        Action::start(t, c);
        index_ = 0;
        // Steps are started when their turn comes, not all at once, so each one captures the state
        // its predecessor left.
        startedIndex_ = -1;
        overflow_ = 0;
    }
    void step(float dt) override {
        double remaining = dt;
        // A long frame can finish several steps. With two moves of 0.5 s, a first frame of 0.6 s
        // completes one and gives the other 0.1 s.
        while (index_ < steps_.size()) {
            Action* cur = steps_[index_].get();
            if (startedIndex_ != static_cast<int>(index_)) {
                cur->start(target_, cancelled_);
                startedIndex_ = static_cast<int>(index_);
            }
            cur->step(static_cast<float>(remaining));
            if (cancelled()) return;
            if (!cur->isDone()) return;
            remaining = cur->overflow();
            ++index_;
        }
        // Reached once all steps are done. An empty sequence is done from the start and hands back
        // the whole dt.
        overflow_ = remaining;
    }
    bool isDone() const override { return index_ >= steps_.size(); }
    double overflow() const override { return overflow_; }
    float duration() const override { return total_; }

  private:
    std::vector<ActionPtr> steps_;
    size_t index_ = 0;
    int startedIndex_ = -1;
    double overflow_ = 0;
    float total_ = 0;
};

// Runs its parts side by side, all started at the same moment; it lasts as long as the longest and
// is done when every part is.
class SpawnAction final : public Action {
  public:
    explicit SpawnAction(std::vector<ActionPtr> parts) : parts_(std::move(parts)) {
        std::erase(parts_, nullptr);
        for (auto& p : parts_) total_ = std::max(total_, p->duration());
    }
    void start(Node* t, const bool* c) override {
        Action::start(t, c);
        for (auto& p : parts_) p->start(t, c);
        elapsed_ = 0;
    }
    void step(float dt) override {
        elapsed_ += dt;
        for (auto& p : parts_) {
            if (p->isDone()) continue;
            p->step(dt);
            if (cancelled()) return;
        }
    }
    bool isDone() const override {
        return std::all_of(parts_.begin(), parts_.end(), [](auto& p) { return p->isDone(); });
    }
    double overflow() const override { return std::max(0.0, elapsed_ - total_); }
    float duration() const override { return total_; }

  private:
    std::vector<ActionPtr> parts_;
    float total_ = 0;
    double elapsed_ = 0;
};

class RepeatAction final : public Action {
  public:
    RepeatAction(ActionPtr inner, int times) : inner_(std::move(inner)), times_(times) {}
    void start(Node* t, const bool* c) override {
        Action::start(t, c);
        inner_->start(t, c);
        done_ = 0;
    }
    void step(float dt) override {
        double remaining = dt;
        // A zero-length body runs once per frame so it can never spin the frame.
        const bool instant = inner_->duration() <= 0.0f;
        // A body of 0.25 s given a frame of 0.6 s finishes twice and goes 0.1 s into its third
        // run.
        while (!isDone()) {
            inner_->step(static_cast<float>(remaining));
            if (cancelled() || !inner_->isDone()) return;
            ++done_;
            // Must be read before the restart below, which sets the inner action's elapsed time
            // back to zero.
            remaining = inner_->overflow();
            overflow_ = remaining;
            if (isDone()) return;
            inner_->start(target_, cancelled_);
            if (instant) return;
        }
    }
    // Zero times is done before anything runs; a negative count is never done.
    bool isDone() const override { return times_ >= 0 && done_ >= times_; }
    double overflow() const override { return overflow_; }
    // An endless repeat reports a huge but finite length, so containers can still add and compare
    // durations.
    float duration() const override { return times_ < 0 ? 1e9f : inner_->duration() * times_; }

  private:
    ActionPtr inner_;
    int times_;  // -1 = for ever
    int done_ = 0;
    double overflow_ = 0;
};

}  // namespace

// Keeps plain pointers and owns neither, so the node and the flag must outlive the stepping.
void Action::start(Node* target, const bool* cancelled) {
    target_ = target;
    cancelled_ = cancelled;
}

void IntervalAction::start(Node* target, const bool* cancelled) {
    Action::start(target, cancelled);
    elapsed_ = 0;
    stepped_ = false;
}

void IntervalAction::step(float dt) {
    elapsed_ += dt;
    stepped_ = true;
    // A zero duration goes straight to the end, which also avoids the division.
    float p = duration_ <= 0
                  ? 1.0f
                  : static_cast<float>(std::min(1.0, (elapsed_ + kTimeEpsilon) / duration_));
    if (p > 1.0f - 1e-6f) p = 1.0f;
    update(p);
}

bool IntervalAction::isDone() const {
    // stepped_ keeps a zero-length action from counting as done before its one update; a spawn
    // skips parts that are done and would never apply it.
    return stepped_ && elapsed_ + kTimeEpsilon >= duration_;
}

double IntervalAction::overflow() const {
    // The tolerance can end an action just before its duration, when the difference is slightly
    // negative, hence the floor at zero.
    return std::max(0.0, elapsed_ - duration_);
}

ActionPtr delay(float s) {
    return std::make_unique<DelayAction>(s);
}
ActionPtr call(std::function<void()> fn) {
    return std::make_unique<CallAction>(std::move(fn));
}
ActionPtr removeSelf() {
    return std::make_unique<RemoveSelfAction>();
}
ActionPtr fadeIn(float s) {
    return std::make_unique<FadeToAction>(s, 255, 0);
}
ActionPtr fadeOut(float s) {
    return std::make_unique<FadeToAction>(s, 0, 255);
}
ActionPtr fadeTo(float s, uint8_t o) {
    return std::make_unique<FadeToAction>(s, o);
}
ActionPtr scaleTo(float s, float k) {
    return std::make_unique<ScaleToAction>(s, k, k);
}
ActionPtr scaleTo(float s, float sx, float sy) {
    return std::make_unique<ScaleToAction>(s, sx, sy);
}
ActionPtr rotateBy(float s, float deg) {
    return std::make_unique<RotateByAction>(s, deg);
}
ActionPtr moveTo(float s, Vec2 to) {
    return std::make_unique<MoveAction>(s, to, false);
}
ActionPtr moveBy(float s, Vec2 by) {
    return std::make_unique<MoveAction>(s, by, true);
}
ActionPtr tintTo(float s, Color3 to) {
    return std::make_unique<TintToAction>(s, to);
}
ActionPtr bounceOut(ActionPtr inner) {
    return std::make_unique<EasedAction>(std::move(inner), easeBounceOut);
}
ActionPtr backOut(ActionPtr inner) {
    return std::make_unique<EasedAction>(std::move(inner), easeBackOut);
}
ActionPtr easeOut(ActionPtr inner) {
    return std::make_unique<EasedAction>(std::move(inner), easeCubicOut);
}
ActionPtr repeatForever(ActionPtr inner) {
    return std::make_unique<RepeatAction>(std::move(inner), -1);
}
ActionPtr repeat(ActionPtr inner, int times) {
    return std::make_unique<RepeatAction>(std::move(inner), times);
}
ActionPtr sequence(std::vector<ActionPtr> steps) {
    return std::make_unique<SequenceAction>(std::move(steps));
}
ActionPtr spawn(std::vector<ActionPtr> parts) {
    return std::make_unique<SpawnAction>(std::move(parts));
}

// Four parabolas of equal curvature that meet at 1. After the first arrival the value dips to
// 0.75, 0.9375 and 0.984375, at t of about 0.55, 0.82 and 0.95, and ends at 1.
float easeBounceOut(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

float easeBackOut(float t) {
    constexpr float c1 = 1.70158f, c3 = c1 + 1.0f;  // about 10 % past the end at its peak
    const float u = t - 1.0f;
    // Gives 0 at t = 0 and 1 at t = 1, but about 1.09 at t = 0.5, so the target passes its goal
    // and comes back.
    return 1.0f + c3 * u * u * u + c1 * u * u;
}

float easeCubicOut(float t) {
    const float u = 1.0f - t;
    return 1.0f - u * u * u;
}

}  // namespace zb
