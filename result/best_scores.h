// The three best scores kept on the device, and how a finished game's score is folded into them.
#pragma once

#include <array>
#include <cstdint>

namespace zb {
class SettingsStore;
}

namespace zabolin {

struct BestScores {
    std::array<int32_t, 3> top{};  // best first
    bool newBest = false;          // the score beat the old best
    bool changed = false;          // the table was written
};

// Inserts `score` above the first stored score strictly below it; a tie stays below. A score of
// 0 changes nothing. A stored table that is out of order is put in order first, so no stored
// score is ever lost to a new one that does not beat it.
BestScores foldScore(std::array<int32_t, 3> stored, int32_t score);

// Reads "SCORE_1".."SCORE_3" as stored now, folds the score in and writes all three back in one
// transaction, then flushes (for any non-zero score, even one that places nowhere).
BestScores rankUpdate(zb::SettingsStore& store, int32_t score);

}  // namespace zabolin
