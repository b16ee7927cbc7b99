// Time sources. The game measures its clocks as differences of `now()`, so the default clock is
// monotonic; tests and --fixed-step use a clock that advances exactly one frame per frame.
// FrameClock puts either under the game so that it reads one time per frame, as a recorded game
// can be played again from.
#pragma once

#include <optional>

namespace zb {

class Clock {
  public:
    virtual ~Clock() = default;
    // Seconds on a monotonic scale; only differences mean anything.
    virtual double now() const = 0;
    // Called by the director once at the start of every frame.
    virtual void beginFrame() {}
    // The time step of the frame just begun, when the clock knows it better than the difference
    // of its readings (a recorded game played again); nothing otherwise.
    virtual std::optional<float> frameStep() const { return std::nullopt; }
};

// The real monotonic clock, in whole microseconds.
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

// One reading of `source` per frame, taken as the frame begins: everything the frame does, and
// whatever runs between it and the next (touches, the bot), sees that time. An interruption
// takes a fresh reading with `refresh`, since the time spent away is measured by it.
class FrameClock final : public Clock {
  public:
    explicit FrameClock(Clock& source) : source_(source), reading_(source.now()) {}
    double now() const override { return reading_; }
    void beginFrame() override {
        source_.beginFrame();
        reading_ = source_.now();
    }
    void refresh() { reading_ = source_.now(); }

  private:
    Clock& source_;
    double reading_;
};

// The time of day in seconds since the epoch, for the few places that really want it.
double wallSeconds();

}  // namespace zb
