// Actions: things a node does over time (wait, call, fade, scale, rotate, move, tint, remove)
// and the ways to combine them (sequence, spawn, repeat, easing). A node owns the actions it
// runs; time carried past the end of one step of a sequence flows into the next, so timings on
// the fixed clock are exact.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/types.h"

namespace zb {

class Node;
class Action;
using ActionPtr = std::unique_ptr<Action>;

class Action {
  public:
    virtual ~Action() = default;
    // `cancelled` points at the flag of the top-level action, set when the node stops it.
    virtual void start(Node* target, const bool* cancelled);
    virtual void step(float dt) = 0;
    virtual bool isDone() const = 0;
    // Seconds this action ran past its end during its last step.
    virtual double overflow() const { return 0.0; }
    virtual float duration() const { return 0.0f; }
    Node* target() const { return target_; }
    bool cancelled() const { return cancelled_ && *cancelled_; }

  protected:
    Node* target_ = nullptr;
    const bool* cancelled_ = nullptr;
};

// An action with a duration; `update(t)` gets the progress 0..1.
class IntervalAction : public Action {
  public:
    explicit IntervalAction(float duration) : duration_(duration < 0 ? 0 : duration) {}
    void start(Node* target, const bool* cancelled) override;
    void step(float dt) override;
    bool isDone() const override;
    double overflow() const override;
    float duration() const override { return duration_; }
    virtual void update(float t) = 0;

  protected:
    float duration_;
    double elapsed_ = 0.0;
    bool stepped_ = false;
};

ActionPtr delay(float seconds);
ActionPtr call(std::function<void()> fn);
ActionPtr removeSelf();
ActionPtr fadeIn(float seconds);
ActionPtr fadeOut(float seconds);
ActionPtr fadeTo(float seconds, uint8_t opacity);
ActionPtr scaleTo(float seconds, float scale);
ActionPtr scaleTo(float seconds, float sx, float sy);
ActionPtr rotateBy(float seconds, float degrees);
ActionPtr moveTo(float seconds, Vec2 to);
ActionPtr moveBy(float seconds, Vec2 by);
ActionPtr tintTo(float seconds, Color3 to);
ActionPtr bounceOut(ActionPtr inner);
// Overshoots its end a little and settles back on it: a pop-in.
ActionPtr backOut(ActionPtr inner);
// Fast at first, slowing into its end.
ActionPtr easeOut(ActionPtr inner);
ActionPtr repeatForever(ActionPtr inner);
ActionPtr repeat(ActionPtr inner, int times);
ActionPtr sequence(std::vector<ActionPtr> steps);
ActionPtr spawn(std::vector<ActionPtr> parts);

template <class... A>
ActionPtr sequence(ActionPtr first, A... rest) {
    std::vector<ActionPtr> v;
    v.push_back(std::move(first));
    (v.push_back(std::move(rest)), ...);
    return sequence(std::move(v));
}
template <class... A>
ActionPtr spawn(ActionPtr first, A... rest) {
    std::vector<ActionPtr> v;
    v.push_back(std::move(first));
    (v.push_back(std::move(rest)), ...);
    return spawn(std::move(v));
}

// Easing curves on 0..1: bounce-out, back-out (overshoot) and cubic ease-out.
float easeBounceOut(float t);
float easeBackOut(float t);
float easeCubicOut(float t);

}  // namespace zb
