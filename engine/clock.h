// Time sources. The game measures its clocks as differences of `now()`, so the default clock is
// monotonic; tests and --fixed-step use a clock that advances exactly one frame per frame.
#pragma once

namespace zb {

class Clock {
  public:
    virtual ~Clock() = default;
    // Seconds on a monotonic scale; only differences mean anything.
    virtual double now() const = 0;
    // Called by the director once at the start of every frame.
    virtual void beginFrame() {}
};

class SteadyClock final : public Clock {
  public:
    double now() const override;
};

// Advances by a fixed step at every frame, and by hand in tests.
class FixedStepClock final : public Clock {
  public:
    explicit FixedStepClock(double step = 1.0 / 60.0, double start = 1000.0)
        : step_(step), now_(start) {}
    double now() const override { return now_; }
    void beginFrame() override { now_ += step_; }
    void advance(double seconds) { now_ += seconds; }
    double step() const { return step_; }

  private:
    double step_;
    double now_;
};

// The time of day in seconds since the epoch, for the few places that really want it.
double wallSeconds();

}  // namespace zb
