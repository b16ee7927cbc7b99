// Checks the replays players send with a new best, in the background: each is re-played by the
// game's own program in a sandbox (ReplaySandbox) with a fresh temporary directory as its data and
// working directory, and the player's best is marked verified when the replay reaches exactly
// that best and says it was recorded with it, disputed when a replay recorded with the best
// reaches another score. A replay that cannot be read, comes from another version or breaks a
// limit proves nothing and changes nothing. At most `queueCapacity` replays wait; more are
// refused. One line per check goes to stderr, with no id, name or score in it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "server/replay_sandbox.h"
#include "server/score_store.h"

namespace zabolin::server {

inline constexpr size_t kMaxReplayBytes = 256 * 1024;  // a 60-second game is a few kB

struct ReplayCheckDef {
    std::string replayer;  // the game's program (a relative path from here); it must play
                           // `--replay FILE` headless
    std::string tempRoot;  // where each check gets a directory of its own; empty: the system's
    SandboxLimits limits;
    size_t queueCapacity = 8;
};

enum class ReplayOutcome {
    Verified,     // the best is marked verified
    Disputed,     // the best is marked disputed: kept off the public page
    Stale,        // the player's best is no longer the one the replay was recorded with
    Refused,      // the replay proves nothing (damaged, another version, a limit broken, ...)
    StoreFailed,  // the mark could not be stored
};
const char* outcomeName(ReplayOutcome outcome);
inline constexpr ReplayOutcome kReplayOutcomes[] = {
    ReplayOutcome::Verified, ReplayOutcome::Disputed, ReplayOutcome::Stale, ReplayOutcome::Refused,
    ReplayOutcome::StoreFailed};

struct ReplayCheck {
    ReplayOutcome outcome = ReplayOutcome::Refused;
    std::string why;  // for the log: what the run did; never the player or their scores
};

// What a re-play reported: the score it reached, and the score the file says it was recorded
// with.
struct ReplayScores {
    int32_t reached = 0;
    int32_t recorded = 0;
};
// Reads a finished run: status 0, exactly the one line "replay: score N" on stdout, and the
// report's "replay" object agreeing with it. Nothing, with `why`, for anything else.
std::optional<ReplayScores> readReplayRun(const SandboxRun& run, const std::string& report,
                                          std::string& why);

class ReplayVerifier {
  public:
    ReplayVerifier(ScoreStore& store, ReplayCheckDef def);
    // Ends the check under way (its replay is killed) and drops the replays still queued.
    ~ReplayVerifier();
    ReplayVerifier(const ReplayVerifier&) = delete;
    ReplayVerifier& operator=(const ReplayVerifier&) = delete;

    // Queues the replay of `id`'s best; false when the queue is full.
    bool submit(PlayerId id, std::string replay);
    // Returns once nothing is queued or being checked.
    void drain();
    // For the operator's metrics: replays waiting, and queued replays checked with `outcome`.
    size_t queued();
    uint64_t checked(ReplayOutcome outcome) const { return verdicts_[size_t(outcome)]; }

    // One whole check on the calling thread: run, read, mark, log.
    ReplayCheck check(PlayerId id, const std::string& replay);

  private:
    struct Job {
        PlayerId id;
        std::string replay;
    };
    void work();
    SandboxRun replay(const std::string& bytes, const std::string& dir, std::string& report);

    ScoreStore& store_;
    const ReplayCheckDef def_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::atomic<bool> cancel_{false};  // the destructor's word to the run under way
    std::atomic<uint64_t> verdicts_[std::size(kReplayOutcomes)] = {};
    std::thread worker_;
};

}  // namespace zabolin::server
