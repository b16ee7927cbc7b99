// A recorded game played back (--replay FILE). The game scene is started directly on the
// recorded seed and run frame by frame on the recorded clock readings and time steps; before
// each frame the player hands the game the touches and interruptions that came before it in
// the recording, through the same paths they took then. Nothing else reaches the game: no real
// time, no fresh random value, no input from the window. When the recorded frames are over the
// score the game reached is what the replay proves.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/clock.h"
#include "engine/types.h"
#include "replay/replay.h"

namespace zb {
class Director;
}

namespace zabolin {

// The recorded clock: each frame takes the next recorded reading and time step; an
// interruption's reading is set by the player.
class ReplayClock final : public zb::Clock {
  public:
    explicit ReplayClock(const Replay& r) : replay_(r), reading_(r.begun) {}
    double now() const override { return reading_; }
    void beginFrame() override;
    std::optional<float> frameStep() const override { return step_; }
    void setReading(double seconds) { reading_ = seconds; }
    size_t framesBegun() const { return next_; }

  private:
    const Replay& replay_;
    double reading_;
    std::optional<float> step_;
    size_t next_ = 0;
};

// What a replay came to, for the program's last line and its report.
struct ReplaySummary {
    int32_t score = 0;          // what the game reached when the recording was over
    int32_t recordedScore = 0;  // what the recording says it reached
    std::string version;        // the game version that recorded it
    uint32_t frames = 0;        // frames played of the recorded ones
    bool finished = false;      // the game came to its end
    // The first frame before which the replay no longer did what the recording did (the
    // pause window not where it was, or a frame due while the game was stopped).
    std::optional<uint32_t> divergedBefore;
};

class ReplayPlayer {
  public:
    // `paced`: frames follow the recorded time steps on the real clock (normal speed); else
    // they run as fast as they can. `liveScore` reads the running game's score, nothing once
    // the game scene is gone.
    using LiveScore = std::function<std::optional<int32_t>()>;
    ReplayPlayer(const Replay& r, ReplayClock& clock, bool paced, LiveScore liveScore);
    // Call once the game scene is running, before the first frame.
    void start(zb::Director& d);
    // Call after every frame; false once the recording or the game is over (the program ends
    // then): whatever a file holds after the game's end never reaches another screen.
    bool afterFrame(zb::Director& d);
    ReplaySummary summary() const;

  private:
    void feed(zb::Director& d, uint32_t beforeFrame);
    void touch(zb::Director& d, const ReplayEvent& e);
    void interrupt(zb::Director& d, const ReplayEvent& e);
    void pace(uint32_t frame);

    const Replay& replay_;
    ReplayClock& clock_;
    bool paced_;
    LiveScore liveScore_;
    int32_t lastScore_ = 0;
    size_t nextEvent_ = 0;
    uint32_t framesDone_ = 0;
    bool over_ = false;
    std::optional<uint32_t> diverged_;
    struct TouchTrack {
        zb::Vec2 start, last;
    };
    std::map<int32_t, TouchTrack> tracks_;
    std::chrono::steady_clock::time_point startedAt_;
    double gameSeconds_ = 0;
};

// The replay this run plays, for the report; null in a normal run.
const ReplaySummary* activeReplay();
void setActiveReplay(std::optional<ReplaySummary> s);

}  // namespace zabolin
