// Random sources: the system's own by default, a seeded generator for --seed and tests so that a
// seeded game repeats exactly.
#pragma once

#include <cstdint>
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

}  // namespace zb
