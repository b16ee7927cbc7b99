// Checks the replays players send with a new best, in the background: each is re-played by the
// game's own program in a sandbox (ReplaySandbox) with a fresh temporary directory as its data and
// working directory, and the player's best is marked verified when the replay reaches exactly
// that best and says it was recorded with it, disputed when a replay recorded with the best
// reaches another score. A replay that cannot be read, comes from another version or breaks a
// limit proves nothing and changes nothing. Up to `workers` replays are checked at once, each in
// a child of its own; at most `queueCapacity` wait, and more are refused. One line per check goes
// to stderr, with no id, name or score in it.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/replay_sandbox.h"
#include "server/score_store.h"

namespace zabolin::server {

inline constexpr size_t kMaxReplayBytes = 256 * 1024;  // a 60-second game is a few kB

inline constexpr unsigned kMaxReplayWorkers = 64;
inline constexpr size_t kQueuedPerWorker = 8;
// The cores, at most 8: a check keeps one busy for about a second.
unsigned defaultReplayWorkers();

struct ReplayCheckDef {
    std::string replayer;  // the game's program (a relative path from here); it must play
                           // `--replay FILE` headless
    std::string tempRoot;  // where each check gets a directory of its own; empty: the system's
    SandboxLimits limits;  // the game's assets folders are added to what it may read
    unsigned workers = defaultReplayWorkers();  // checks at once, 1 to kMaxReplayWorkers
    size_t queueCapacity = 0;                   // 0: kQueuedPerWorker for each worker
};

// Where the game looks for its assets beside its program (a build tree or an installed one):
// the folders of these that are there.
std::vector<std::string> gameAssetFolders(const std::string& program);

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
    // For the server's status, from any thread: replays waiting (not those being checked), and
    // checks that ended with `outcome` since the start.
    size_t queued() const;
    uint64_t checked(ReplayOutcome outcome) const;
    unsigned workers() const { return static_cast<unsigned>(workers_.size()); }

    // One whole check on the calling thread: run, read, mark, log.
    ReplayCheck check(PlayerId id, const std::string& replay);

  private:
    struct Job {
        PlayerId id;
        std::string replay;
    };
    void work();
    SandboxRun replay(const std::string& bytes, const std::string& dir, std::string& report);
    ReplayCheck logged(const ReplayCheck& c);  // counted and written to the log

    ScoreStore& store_;  // marked from every worker: the stores take calls from any thread
    const ReplayCheckDef def_;
    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> queue_;
    size_t busy_ = 0;  // checks under way
    bool stopping_ = false;
    std::atomic<bool> cancel_{false};  // the destructor's word to the runs under way
    std::array<std::atomic<uint64_t>, std::size(kReplayOutcomes)> checked_{};
    std::vector<std::thread> workers_;
};

}  // namespace zabolin::server
