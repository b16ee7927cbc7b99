// Where new player ids come from. An id is the only thing that ties a game to its ranking entry,
// so ids are drawn from the kernel's random source and never follow one another; tests give a
// scripted source instead. The store draws and checks them (see ScoreStore).
#pragma once

#include <cstdint>

namespace zabolin::server {

using PlayerId = int32_t;  // 1..2147483647; 0 stands for "none yet"
inline constexpr PlayerId kNoPlayer = 0;
inline constexpr PlayerId kMaxPlayerId = 2147483647;

class IdSource {
  public:
    virtual ~IdSource() = default;
    // A uniformly distributed 32-bit value.
    virtual uint32_t next32() = 0;
};

// getrandom(2): unpredictable, and it blocks only until the kernel's pool is first seeded.
class SystemIdSource final : public IdSource {
  public:
    uint32_t next32() override;
};

// A candidate id, uniform in 1..kMaxPlayerId: the low 31 bits of a draw, drawing again on 0.
PlayerId drawPlayerId(IdSource& source);

}  // namespace zabolin::server
