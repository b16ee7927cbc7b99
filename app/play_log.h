// What happened in each game of this run, written by the game scene as it happens (every
// released chain, the fevers, the final score), and how each tutorial went; read by the
// --report file and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace zabolin {

struct ChainRecord {
    int n = 0;
    int kind = 0;
    int32_t points = 0;
    int creditSec = 0;
    bool bonusHit = false;
    int hidden = 0;  // its cats whose centre was behind the counter at some moment of the chain
};

struct FeverRecord {
    double startSec = 0;  // on the play clock
    double endSec = -1;   // -1 while it runs
};

struct GameRecord {
    int32_t score = 0;
    double playSec = 0;
    bool finished = false;
    std::vector<ChainRecord> chains;
    std::vector<FeverRecord> fevers;
};

// One tutorial as its script ran: every step reached, in order (a retry reaches the same step
// again), the retries, and whether it handed over to the game.
struct TutorialRecord {
    std::vector<int> steps;
    int retries = 0;
    bool finished = false;
};

class PlayLog {
  public:
    static PlayLog& shared();
    // Starts the record of a new game; returns its index.
    int beginGame();
    // Called with the index of every game begun, as the game scene is entered (before the
    // game draws its first random value): the recorder starts there.
    void setGameBegun(std::function<void(int)> fn) { gameBegun_ = std::move(fn); }
    GameRecord* game(int index);
    const std::vector<GameRecord>& games() const { return games_; }
    // Starts the record of a new tutorial; returns its index.
    int beginTutorial();
    TutorialRecord* tutorial(int index);
    const std::vector<TutorialRecord>& tutorials() const { return tutorials_; }
    void clear() {
        games_.clear();
        tutorials_.clear();
    }

  private:
    std::function<void(int)> gameBegun_;
    std::vector<GameRecord> games_;
    std::vector<TutorialRecord> tutorials_;
};

}  // namespace zabolin
