// Records every game into the data directory's replays folder: from the moment the game scene
// is entered it keeps the seed the game's random source was given, every frame's clock reading
// and time step, every touch that reaches the event dispatcher (the mouse, the keys and the bot
// alike) and every interruption, and when the game is over it saves the recording, before the
// result screen sends the score anywhere. A game left before its end is dropped. The program
// owns one for its director when it is not playing a recording back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/event_dispatcher.h"
#include "replay/replay.h"
#include "replay/replay_folder.h"

namespace zb {
class Director;
class FrameClock;
class SeedableRandom;
}  // namespace zb

namespace zabolin {

class GameRecorder {
  public:
    GameRecorder(zb::Director& d, zb::FrameClock& clock, zb::SeedableRandom& random,
                 std::string folder, std::string version);
    ~GameRecorder();
    GameRecorder(const GameRecorder&) = delete;
    GameRecorder& operator=(const GameRecorder&) = delete;

    // The game goes to the background or comes back: a fresh clock reading, noted.
    void interrupted(bool toBackground, zb::LifecycleCause cause);
    // Call after every frame, before anything else sends touches (the bot).
    void afterFrame();

    bool recording() const { return game_.has_value(); }
    // Where the last finished game was saved, and whether it became the best; empty before.
    const std::string& lastSaved() const { return lastSaved_; }
    bool lastWasBest() const { return lastWasBest_; }

  private:
    void gameBegun(int index);
    void touched(zb::TouchPhase phase, const std::vector<zb::Touch>& touches);
    void add(ReplayEvent e);
    void notePause();
    void finish(int32_t score);
    void drop(const char* why);

    zb::Director& d_;
    zb::FrameClock& clock_;
    zb::SeedableRandom& random_;
    ReplayFolder folder_;
    std::string version_;
    std::optional<Replay> game_;
    int gameIndex_ = -1;
    uint64_t sceneToken_ = 0;
    bool paused_ = false;
    std::string lastSaved_;
    bool lastWasBest_ = false;
};

}  // namespace zabolin
