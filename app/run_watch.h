// Watches a run frame by frame for its report: what the engine holds at the start of every game
// (taken at the end of the frame the game scene entered in, when the screen before it has gone)
// with the process's resident memory then and when that game ends, and the frames whose HTTP
// replies took longer than a whole frame may. The program calls afterFrame once a frame.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine_counters.h"

namespace zb {
class Director;
}

namespace zabolin {

inline constexpr double kFrameBudgetMs = 1000.0 / 60.0;  // milliseconds

// The resident memory of this process (VmRSS of /proc/self/status) in kB; -1 when unknown.
long residentKb();

struct GameStart {
    uint64_t frame = 0;
    zb::EngineCounters counters;
    long rssKb = -1;
    bool ended = false;
    long rssAfterKb = -1;  // when the game ended
};

class RunWatch {
  public:
    static RunWatch& shared();
    void afterFrame(zb::Director& d);
    // One per game, in the order the games were played (those of the play log).
    const std::vector<GameStart>& gameStarts() const { return starts_; }
    int httpOverBudgetFrames() const { return httpOver_; }
    double httpMaxMs() const { return httpMax_; }
    void clear() { *this = RunWatch(); }

  private:
    std::vector<GameStart> starts_;
    int httpOver_ = 0;
    double httpMax_ = 0;
};

}  // namespace zabolin
