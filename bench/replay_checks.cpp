// The replay checker under a burst: one seeded bot game recorded by the game, then the same
// replay uploaded by many players at once, checked by one worker and then by the pool, in the
// same run; and one replay alone, played by the bare program and in the walled-up sandbox, so the
// walls' own cost shows.
//   zb_replay_checks GAME [UPLOADS] [WORKERS]
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "protocol/protocol.h"
#include "server/endpoints.h"
#include "server/id_source.h"
#include "server/rate_limiter.h"
#include "server/replay_verifier.h"
#include "server/sqlite_score_store.h"

namespace {
using namespace zabolin::server;
using Clock = std::chrono::steady_clock;

// Read from the steady clock, so a change of the machine's wall clock during a run cannot distort
// a figure.
double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Returns the path whether or not the folder exists already: `create_directories` accepts an
// existing one, so the second burst in `main` reuses the "checks" folder of the first.
std::string makeDir(const std::string& under, const char* name) {
    const std::string dir = under + "/" + name;
    std::filesystem::create_directories(dir);
    return dir;
}

// Limits wide enough not to cut a run short: ten minutes of CPU and of wall time, and 1 << 20 =
// 1,048,576 bytes of output. The game's asset folders are listed as readable, since the replayer
// loads them from inside the sandbox.
SandboxLimits generous(const std::string& game) {
    SandboxLimits l;
    l.cpuSeconds = 600;
    l.memoryBytes = 0;
    l.wallSeconds = 600;
    l.outputBytes = 1 << 20;
    l.readable = gameAssetFolders(game);
    return l;
}

// The bare program, no sandbox: what a replay costs without walls.
double playBare(const std::string& game, const std::vector<std::string>& args,
                const std::string& dir) {
    // The argument pointers are taken only once `text` is complete: adding a string later could
    // move the others and leave `argv` pointing at freed memory. `posix_spawn` also needs the null
    // at the end.
    std::vector<std::string> text = {game};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& t : text) argv.push_back(t.data());
    argv.push_back(nullptr);
    // The child gets these two variables and nothing of the bench's own environment, much like the
    // sandboxed runs it is compared with.
    std::string home = "HOME=" + dir;
    char lang[] = "LANG=C.UTF-8";
    char* envp[] = {home.data(), lang, nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The clock covers starting the process and waiting for its end, but not preparing its
    // arguments.
    const auto start = Clock::now();
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, game.c_str(), &files, nullptr, argv.data(), envp) == 0)
        ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&files);
    return since(start);
}

// Takes a copy, so the caller's order stays. `v` must not be empty; of five values it returns the
// third, and of an even count the upper of the middle two.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// `uploads` players send the same replay at once, as the game would; seconds until all are
// marked, and how many were verified.
std::pair<double, uint64_t> burst(const std::string& game, const std::string& replay, int32_t score,
                                  int uploads, unsigned workers, const std::string& temp) {
    // Each burst gets a fresh store in memory, so the second round starts with no players or marks
    // left by the first, and no disk is in the timing.
    SystemIdSource ids;
    std::string why;
    auto store = SqliteScoreStore::open(":memory:", ids, why);
    if (!store) {
        std::fprintf(stderr, "no store: %s\n", why.c_str());
        std::exit(1);
    }
    // The players and their scores are stored before the clock starts, so only uploads and checks
    // are timed. `value()` throws should the store give no id.
    std::vector<PlayerId> players;
    for (int i = 0; i < uploads; ++i)
        players.push_back(store->submitScore(kNoPlayer, score).value());
    ReplayCheckDef def;
    def.replayer = game;
    def.tempRoot = temp;
    def.workers = workers;
    // Room for every upload at once: even if no worker finishes a check while the loop below runs,
    // the queue need not turn one away.
    def.queueCapacity = static_cast<size_t>(uploads);
    SteadyClock clock;
    RateLimiter limiter({0.0, 1.0}, clock);  // no limit: the burst is the point
    // The verifier and the endpoints refer to the objects declared above them. Locals are
    // destroyed in reverse order, so those outlive their users; keep this order.
    ReplayVerifier verifier(*store, def);
    Endpoints endpoints(*store, limiter, Site{}, &verifier);
    const auto start = Clock::now();
    for (const PlayerId id : players) {
        // The request comes as one string without a leading slash, while `serve` takes path and
        // query apart: "a?b=1" becomes "/a" and "b=1".
        const std::string target = zabolin::protocol::replayUploadRequest(id);
        const size_t q = target.find('?');
        const Reply r = endpoints.serve(
            {"/" + target.substr(0, q), target.substr(q + 1), "h", "p", "POST", replay});
        if (r.status != 202) std::fprintf(stderr, "an upload was refused: %d\n", r.status);
    }
    // Status 202 only means accepted, so the clock is read after the queue has been worked off.
    verifier.drain();
    return {since(start), verifier.checked(ReplayOutcome::Verified)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zb_replay_checks GAME [UPLOADS] [WORKERS]\n");
        return 2;
    }
    const std::string game = std::filesystem::absolute(argv[1]).string();
    const int uploads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
    const unsigned pool =
        argc > 3 ? static_cast<unsigned>(std::max(1, std::atoi(argv[3]))) : defaultReplayWorkers();
    // `mkdtemp` writes the chosen name over the six X's, so this must be a writable array, and it
    // is copied only after the call.
    char pattern[] = "/tmp/zb-replay-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::string temp = pattern;

    const std::string recorder = makeDir(temp, "record");
    const SandboxRun recorded = runSandboxed(
        game,
        {"--headless", "--fixed-step", "--size", "240x427", "--autoplay", "--seed", "5", "--scene",
         "game", "--until", "result", "--data-dir", recorder, "--server", "http://127.0.0.1:1/"},
        {"HOME=" + recorder, "LANG=C.UTF-8"}, recorder, generous(game));
    // Opened as binary and read byte for byte, since a replay is not text. A missing file gives an
    // empty string, which the check below catches.
    std::ifstream in(recorder + "/replays/best.zbr", std::ios::binary);
    const std::string replay(std::istreambuf_iterator<char>(in), {});
    if (recorded.end != SandboxRun::End::Exited || recorded.status != 0 || replay.empty()) {
        std::fprintf(stderr, "the bot game left no replay: %s\n", recorded.error.c_str());
        return 1;
    }
    // The temporary stream closes at the end of this statement, so the file is complete before any
    // run reads it.
    std::ofstream(temp + "/best.zbr", std::ios::binary) << replay;

    // Its score, from one check.
    const std::vector<std::string> args = {"--replay",   temp + "/best.zbr",
                                           "--headless", "--fixed-step",
                                           "--data-dir", makeDir(temp, "alone")};
    const SandboxRun once =
        runSandboxed(game, args, {"HOME=" + temp, "LANG=C.UTF-8"}, temp, generous(game));
    // The score is the last word of the output: "x 1234" gives "1234". With no space,
    // `find_last_of` returns npos, npos + 1 wraps to 0 and the whole text is read.
    const int32_t score = std::atoi(once.out.substr(once.out.find_last_of(' ') + 1).c_str());
    std::vector<double> bare, walled;
    // Bare and walled runs take turns, so a drift in the machine's speed falls on both alike.
    for (int i = 0; i < 5; ++i) {
        bare.push_back(playBare(game, args, temp));
        const auto start = Clock::now();
        runSandboxed(game, args, {"HOME=" + temp, "LANG=C.UTF-8"}, temp, generous(game));
        walled.push_back(since(start));
    }
    std::printf(
        "one replay (median of 5, in turns): bare program %.3f s, walled-up sandbox %.3f s\n",
        median(bare), median(walled));
    std::printf("walled up by %s\n", describeIsolation(isolationInForce()).c_str());

    std::fflush(stdout);
    for (const unsigned workers : {1U, pool}) {
        // Each check's log line would bury the figures; the count of verified ones says enough.
        const int log = ::dup(STDERR_FILENO), quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDERR_FILENO);
        const auto [seconds, verified] =
            burst(game, replay, score, uploads, workers, makeDir(temp, "checks"));
        ::dup2(log, STDERR_FILENO);
        ::close(log);
        ::close(quiet);
        std::printf("%d uploads, %u worker%s: %.1f s, %.2f checks a second, %llu of %d verified\n",
                    uploads, workers, workers == 1 ? "" : "s", seconds, uploads / seconds,
                    static_cast<unsigned long long>(verified), uploads);
        std::fflush(stdout);
    }
    // With an error code passed in, a folder that cannot be removed does not throw away a finished
    // bench.
    std::error_code ignored;
    std::filesystem::remove_all(temp, ignored);
    return 0;
}
