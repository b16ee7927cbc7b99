/*
 * Replays submitted games in a sandboxed child process and marks the player's best in the score
 * store as verified or disputed. submit() puts a job in a bounded queue; worker threads take it
 * out and run check(), which has replay() start the game in a fresh directory, readReplayRun()
 * judge the result and markReplay() store the verdict. mutex_ guards the queue, the busy count and
 * the stop flag, and is released while a game runs. wake_ tells workers of jobs or shutdown, idle_
 * tells drain() that a job is done.
 */
#include "server/replay_verifier.h"
#include "server/server_log.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "replay/replay.h"
#include "server/query.h"

namespace zabolin::server {
namespace {

constexpr size_t kMaxReportBytes = 1 << 20;  // the report of one replayed game is a few kB

// A configured root wins; the system's temporary directory comes next, and /tmp if that can't be
// determined.
std::string tempRootOr(const std::string& root) {
    if (!root.empty()) return root;
    std::error_code ec;
    const auto system = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : system.string();
}

// Written with our own name and mode, never following a link.
bool writePrivate(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    // write() may take only part of the bytes, so the loop goes on from `done`. An error leaves
    // `done` short, which the return value reports.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // close() comes first in the condition so the descriptor is released either way; some file
    // systems report a failed write only here.
    return ::close(fd) == 0 && done == bytes.size();
}

// At most `cap` bytes of a file the child wrote; nothing when it is missing, not a plain file or
// longer.
std::optional<std::string> readCapped(const std::string& path, size_t cap) {
    // Without O_NONBLOCK, opening a FIFO left under this name would hang the worker until somebody
    // wrote to it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= cap) {
        text.emplace();
        char chunk[4096];
        ssize_t n;
        // The size is checked again while reading, as the file may grow after fstat. At most one
        // chunk beyond the cap is held before the text is dropped.
        while ((n = ::read(fd, chunk, sizeof chunk)) > 0 && text->size() <= cap)
            text->append(chunk, static_cast<size_t>(n));
        if (n < 0 || text->size() > cap) text.reset();
    }
    ::close(fd);
    return text;
}

// A missing key, a fraction such as 12.0 or a value outside 0 to kMaxScore gives nullopt. The
// range test runs in 64 bits, before the narrowing cast could wrap a big number into a plausible
// score.
std::optional<int32_t> scoreIn(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    const auto v = it->get<int64_t>();
    if (v < 0 || v > kMaxScore) return std::nullopt;
    return static_cast<int32_t>(v);
}

void logCheck(const ReplayCheck& c) {
    logLine(c.outcome == ReplayOutcome::StoreFailed ? LogLevel::Error : LogLevel::Info,
            std::string("replay check: ") + outcomeName(c.outcome) + (c.why.empty() ? "" : ": ") +
                c.why);
}

}  // namespace

const char* outcomeName(ReplayOutcome outcome) {
    switch (outcome) {
        case ReplayOutcome::Verified:
            return "verified";
        case ReplayOutcome::Disputed:
            return "disputed";
        case ReplayOutcome::Stale:
            return "stale";
        case ReplayOutcome::Refused:
            return "refused";
        case ReplayOutcome::StoreFailed:
            return "not stored";
    }
    // Reached only by a value outside the enum. With no default case, compilers can warn when a
    // new outcome is not handled.
    return "?";
}

// Goes from how the process ended to its exit status, its stdout and its report; the first that
// doesn't fit sets `why`. Two differing scores are still a valid result here, and check() decides
// what they mean.
std::optional<ReplayScores> readReplayRun(const SandboxRun& run, const std::string& report,
                                          std::string& why) {
    // This has to precede the status tests: after a kill, `status` is a signal number and not an
    // exit code.
    if (run.end != SandboxRun::End::Exited) {
        why = std::string("the replay run was ") + endName(run.end) +
              (run.end == SandboxRun::End::Killed ? " by signal " + std::to_string(run.status)
                                                  : std::string());
        return std::nullopt;
    }
    if (run.status == kReplayExitOtherVersion) {
        why = "recorded by another version of the game";
        return std::nullopt;
    }
    if (run.status == kReplayExitDamaged) {
        why = "the replay file is damaged";
        return std::nullopt;
    }
    // Also catches 127, the status the sandbox's child ends with when the program could not be
    // executed.
    if (run.status != 0) {
        why = "the replay run ended with status " + std::to_string(run.status);
        return std::nullopt;
    }
    std::string line = run.out;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    // rfind at position 0 is a prefix test. sizeof counts the terminating zero, hence the - 1: a
    // six-character prefix has size 7 and the number starts at index 6.
    const std::optional<int64_t> reached =
        line.rfind(kReplayScoreLine, 0) == 0
            ? plainNumber(line.substr(sizeof kReplayScoreLine - 1), kMaxScore)
            : std::nullopt;
    if (!reached) {
        why = "the replay run printed something else than its score";
        return std::nullopt;
    }
    // With exceptions turned off, bad JSON gives a discarded value. The empty text replay() hands
    // over for a missing or oversized report ends up here too.
    const auto j = nlohmann::json::parse(report, nullptr, false);
    const auto replay = j.is_object() ? j.find("replay") : j.end();
    if (j.is_discarded() || !j.is_object() || replay == j.end() || !replay->is_object()) {
        why = "the replay run left no report of its replay";
        return std::nullopt;
    }
    const auto score = scoreIn(*replay, "score");
    const auto recorded = scoreIn(*replay, "recorded_score");
    if (!score || !recorded || *score != static_cast<int32_t>(*reached)) {
        why = "the replay run's report does not agree with its output";
        return std::nullopt;
    }
    return ReplayScores{*score, *recorded};
}

// hardware_concurrency() may return 0 when it can't tell. So 0 gives 1 worker, 4 gives 4 and 32
// gives 8.
unsigned defaultReplayWorkers() {
    constexpr unsigned kMostByDefault = 8;
    return std::clamp(std::thread::hardware_concurrency(), 1U, kMostByDefault);
}

// Links are resolved first, so the folders are sought beside the real program. For /opt/z/bin/game
// these are /opt/z/bin/assets, /opt/z/share/zabolin and /opt/z/assets; all that exist are
// returned, and none if the program doesn't.
std::vector<std::string> gameAssetFolders(const std::string& program) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(program, ec);
    if (ec) return {};
    const std::filesystem::path dir = real.parent_path();
    std::vector<std::string> found;
    for (const auto& candidate :
         {dir / "assets", dir / ".." / "share" / "zabolin", dir / ".." / "assets"}) {
        const auto folder = std::filesystem::canonical(candidate, ec);
        if (!ec && std::filesystem::is_directory(folder, ec)) found.push_back(folder.string());
    }
    return found;
}

namespace {
// The child starts in a directory of its own: a relative path would be looked for there. The
// game reads its assets beside its program; the queue grows with the workers.
ReplayCheckDef completed(ReplayCheckDef def) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(def.replayer, ec);
    if (!ec) def.replayer = absolute.string();
    for (const std::string& folder : gameAssetFolders(def.replayer))
        def.limits.readable.push_back(folder);
    // Clamped before the capacity is derived from it. A capacity of 0 means "derive it": 4 workers
    // get 4 * kQueuedPerWorker places.
    def.workers = std::clamp(def.workers, 1U, kMaxReplayWorkers);
    if (def.queueCapacity == 0) def.queueCapacity = kQueuedPerWorker * def.workers;
    return def;
}
}  // namespace

ReplayVerifier::ReplayVerifier(ScoreStore& store, ReplayCheckDef def)
    : store_(store), def_(completed(std::move(def))) {
    // Threads start in the body, once all members are constructed, because work() uses them at
    // once.
    for (unsigned i = 0; i < def_.workers; ++i) workers_.emplace_back([this] { work(); });
}

// Jobs still queued are dropped unchecked, and cancel_ makes the sandbox kill games already
// running, so the joins don't wait for a full replay. stopping_ is set under the mutex so that no
// worker misses it between testing its condition and going to sleep.
ReplayVerifier::~ReplayVerifier() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    cancel_ = true;
    wake_.notify_all();
    for (std::thread& w : workers_) w.join();
}

// Never waits for room: false means the queue is full or the verifier is stopping. Jobs already
// with a worker don't count towards the capacity.
bool ReplayVerifier::submit(PlayerId id, std::string replay) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || queue_.size() >= def_.queueCapacity) return false;
        queue_.push_back({id, std::move(replay)});
    }
    wake_.notify_one();
    return true;
}

void ReplayVerifier::drain() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, since a job taken out may still be under check.
    idle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
}

size_t ReplayVerifier::queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

uint64_t ReplayVerifier::checked(ReplayOutcome outcome) const {
    const auto i = static_cast<size_t>(outcome);
    return i < checked_.size() ? checked_[i].load() : 0;
}

void ReplayVerifier::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) break;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        // Raised under the same lock as the pop, so drain() can't see an empty queue and no busy
        // worker while this job is in hand.
        ++busy_;
        lock.unlock();
        check(job.id, job.replay);
        lock.lock();
        --busy_;
        idle_.notify_all();
    }
    idle_.notify_all();
}

// If the files can't be written, `run` keeps its initial NotStarted and carries the reason in
// `error`. `report` is filled only after a clean exit with status 0.
SandboxRun ReplayVerifier::replay(const std::string& bytes, const std::string& dir,
                                  std::string& report) {
    const std::string file = dir + "/best.zbr", data = dir + "/data",
                      reportFile = dir + "/report.json";
    SandboxRun run;
    if (::mkdir(data.c_str(), 0700) != 0 || !writePrivate(file, bytes)) {
        run.error = "cannot write the replay to " + dir;
        return run;
    }
    const std::vector<std::string> args = {"--replay",   file, "--headless", "--fixed-step",
                                           "--data-dir", data, "--report",   reportFile};
    // Only what a headless game needs: no display, no session bus, nothing of the server's.
    const std::vector<std::string> env = {"HOME=" + dir,
                                          "TMPDIR=" + dir,
                                          "XDG_DATA_HOME=" + data,
                                          "XDG_CONFIG_HOME=" + data,
                                          "XDG_CACHE_HOME=" + data,
                                          "LANG=C.UTF-8",
                                          "PATH=/usr/bin:/bin"};
    run = runSandboxed(def_.replayer, args, env, dir, def_.limits, &cancel_);
    if (run.end == SandboxRun::End::Exited && run.status == 0)
        report = readCapped(reportFile, kMaxReportBytes).value_or("");
    return run;
}

ReplayCheck ReplayVerifier::check(PlayerId id, const std::string& bytes) {
    ReplayCheck c;
    // mkdtemp writes the final name over the X's in place, so the string must be writable, and
    // `pattern` holds the real path afterwards.
    std::string pattern = tempRootOr(def_.tempRoot) + "/zabolin-replay-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        c.why = "no temporary directory under " + tempRootOr(def_.tempRoot);
        return logged(c);
    }
    const std::string dir = pattern;
    std::string report;
    const SandboxRun run = replay(bytes, dir, report);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);  // links the child made are removed, not followed

    // Handled before readReplayRun(), which would name only the kind of end and lose the reason in
    // run.error.
    if (run.end == SandboxRun::End::NotStarted) {
        c.why = run.error;
        return logged(c);
    }
    const std::optional<ReplayScores> scores = readReplayRun(run, report, c.why);
    if (!scores) {
        return logged(c);
    }
    const ReplayScores s = *scores;
    // With 500 recorded, reaching 500 gives Verified and reaching 480 gives Disputed. The store is
    // handed the recorded 500 in both cases, to compare with the player's best.
    const bool reached = s.reached == s.recorded;
    const auto marked =
        store_.markReplay(id, s.recorded, reached ? ReplayMark::Verified : ReplayMark::Disputed);
    // No value means the store failed; false means the mark was not set because the best is a
    // different one.
    if (!marked) {
        c.outcome = ReplayOutcome::StoreFailed;
    } else if (!*marked) {
        c.outcome = ReplayOutcome::Stale;
        c.why = "the player's best is not the one this replay was recorded with";
    } else if (reached) {
        c.outcome = ReplayOutcome::Verified;
    } else {
        c.outcome = ReplayOutcome::Disputed;
        c.why =
            "the replay reached another score than the best it was sent for (unless a replay "
            "verified it before, that best is now kept off the public page)";
    }
    return logged(c);
}

// Every return of check() passes through here, so counters and log agree. checked_ is indexed by
// the outcome's number and needs a slot for each ReplayOutcome.
ReplayCheck ReplayVerifier::logged(const ReplayCheck& c) {
    ++checked_[static_cast<size_t>(c.outcome)];
    logCheck(c);
    return c;
}

}  // namespace zabolin::server
