// Random sources: the system's own by default, a seeded generator for --seed and tests so that a
// seeded game repeats exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <random>

namespace zb {

class Random {
  public:
    virtual ~Random() = default;
    // A uniformly distributed 32-bit value.
    virtual uint32_t next32() = 0;
};

class SystemRandom final : public Random {
  public:
    uint32_t next32() override;

  private:
    std::random_device device_;
};

class SeededRandom final : public Random {
  public:
    explicit SeededRandom(uint64_t seed) : engine_(static_cast<std::mt19937::result_type>(seed)) {}
    uint32_t next32() override { return static_cast<uint32_t>(engine_()); }

  private:
    std::mt19937 engine_;
};

// Draws from `base` until `reseed` gives it a generator of its own: each game then runs on a
// seed that is known, so that a recording of it can be played again from that seed alone,
// whatever the base source is.
class SeedableRandom final : public Random {
  public:
    explicit SeedableRandom(Random& base) : base_(base) {}
    uint32_t next32() override { return seeded_ ? seeded_->next32() : base_.next32(); }
    // A fresh seed from the base source, from which every later value comes; returns it.
    uint64_t reseed() {
        const uint64_t seed = base_.next32();
        seeded_.emplace(seed);
        return seed;
    }

  private:
    Random& base_;
    std::optional<SeededRandom> seeded_;
};

}  // namespace zb
