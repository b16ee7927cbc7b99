// A recorded game: everything the game scene consumed from the outside world, from its first
// frame to the end of the game, so the same build can play it again and reach the same score.
// That is the random source's seed, every frame's clock reading and time step, every touch as
// the game saw it (in design points) and every interruption, with the version of the game that
// recorded it and the score it reached. Written and read by replay_codec.h; the recorder and the
// player live in app/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zabolin {

struct ReplayFrame {
    double now = 0;  // the clock's reading for the frame, in seconds
    float dt = 0;    // the time step the frame ran with
};

enum class ReplayEventKind : uint8_t {
    TouchesBegan,
    TouchesMoved,
    TouchesEnded,
    TouchesCancelled,
    Interruption,
};

// What took the game away or brought it back. The pause window's opening and closing are noted
// too: they follow from the touches, and a replay checks that they come at the same moments.
enum class Interruption : uint8_t {
    FocusLost,
    FocusGained,
    Minimised,
    Restored,
    Hidden,
    Shown,
    Background,  // sent to the background some other way
    Foreground,
    Paused,
    Resumed,
    Count
};

// True for the causes that send the game to the background.
bool sendsToBackground(Interruption i);
// True for the causes that bring it back.
bool bringsToForeground(Interruption i);

struct ReplayTouch {
    int32_t id = 0;
    float x = 0, y = 0;  // design points, origin bottom-left
};

// Something that happened between two frames: it comes before frame `beforeFrame`.
struct ReplayEvent {
    uint32_t beforeFrame = 0;
    ReplayEventKind kind = ReplayEventKind::TouchesBegan;
    std::vector<ReplayTouch> touches;  // the touch kinds
    Interruption cause = Interruption::Background;
    double now = 0;  // the clock's reading taken for the interruption
};

struct Replay {
    std::string gameVersion;  // the build's version string
    uint64_t seed = 0;
    int32_t score = 0;  // the final score the recorded game reached
    double begun = 0;   // the clock's reading as the game scene was entered
    float designWidth = 0, designHeight = 0;  // the size the game scene was laid out for
    std::string language;                     // the device language the game ran in
    std::vector<ReplayFrame> frames;
    std::vector<ReplayEvent> events;  // in the order they happened
};

// How `zabolin --replay FILE` ends, which the score server reads back: one line on stdout, this
// prefix and the score reached, with status 0; or one of these statuses when it will not play.
inline constexpr char kReplayScoreLine[] = "replay: score ";
inline constexpr int kReplayExitDamaged = 2;
inline constexpr int kReplayExitOtherVersion = 3;

}  // namespace zabolin
