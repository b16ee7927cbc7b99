// The replay file: a small fixed header (magic, format, the game's version, seed, score, counts)
// in the clear, then the frames and events delta-coded and deflated, then a CRC-32 of all that
// comes before it. Clock readings are coded as whole microseconds when every reading is one
// (the real clock), else as the bits of the double (the fixed step), each as the change from
// the change before; a time step as its difference from the one the readings predict; touch
// positions as the change of their bits. A 60-second game takes a few kilobytes.
//
// Reading is hostile input: every length, count and value is checked before it is used, the
// inflated size is capped and declared up front, and anything that does not add up is refused
// with one line saying why. The reader never crashes and never holds more than the caps allow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "replay/replay.h"

namespace zabolin {

inline constexpr char kReplayMagic[4] = {'Z', 'B', 'R', 'P'};
inline constexpr uint16_t kReplayFormat = 1;
// Caps on what a file may hold: about 4.8 hours of frames at 60 a second, and far more touches
// and interruptions than anyone makes in that time.
inline constexpr uint32_t kMaxReplayFrames = 1u << 20;
inline constexpr uint32_t kMaxReplayEvents = 1u << 18;
inline constexpr size_t kMaxTouchesPerEvent = 10;
inline constexpr size_t kMaxReplayBodyBytes = 16u << 20;  // inflated
inline constexpr size_t kMaxReplayFileBytes = 20u << 20;
inline constexpr size_t kMaxVersionLength = 64;
inline constexpr size_t kMaxLanguageLength = 16;
inline constexpr float kMaxReplayDesignSide = 4096.0f;  // points
inline constexpr float kMaxReplayTimeStep = 0.25f;      // seconds; the engine never takes more

// The file's bytes, or nothing when the replay is over the caps (it could not be read back).
std::optional<std::string> encodeReplay(const Replay& r);

enum class ReplayReadStatus {
    Ok,
    Damaged,      // not a replay, or not intact: `reason` says what is wrong
    OtherFormat,  // intact, but written in a format this build does not read
};

struct ReplayReadResult {
    ReplayReadStatus status = ReplayReadStatus::Damaged;
    std::string reason;           // one line, for Damaged and OtherFormat
    std::string recordedVersion;  // the game version that wrote it, when known
    Replay replay;                // complete for Ok only
};

ReplayReadResult decodeReplay(const uint8_t* data, size_t size);
// Reads and decodes the file at `path`; a file that cannot be read, or is larger than any
// replay can be, is Damaged with the reason.
ReplayReadResult readReplayFile(const std::string& path);

}  // namespace zabolin
