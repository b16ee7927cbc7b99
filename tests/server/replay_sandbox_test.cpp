// The sandbox the server re-plays replays in, against a small probe program that misbehaves on
// request: each limit stops the probe that breaks it, the child sees only what it is given, what
// a run prints is read strictly, and the queue of replays waiting for a check is bounded.
#include "server/replay_sandbox.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "protocol/protocol.h"
#include "server/endpoints.h"
#include "server/replay_verifier.h"
#include "server/sandbox_isolation.h"
#include "server/sqlite_score_store.h"
#include "server_fakes.h"

namespace {
using namespace zabolin::server;
using End = SandboxRun::End;

SandboxLimits tight() {
    SandboxLimits l;
    l.cpuSeconds = 1;
    l.memoryBytes = kAddressSpaceLimitUsable ? size_t(1) << 30 : 0;
    l.fileBytes = size_t(1) << 20;
    l.openFiles = 16;
    l.wallSeconds = 30;  // far beyond what any case but "sleep" takes
    l.outputBytes = 4096;
    return l;
}

SandboxRun probe(const std::string& word, const std::string& dir, SandboxLimits limits = tight(),
                 std::vector<std::string> env = {"LANG=C.UTF-8"}) {
    return runSandboxed(ZB_REPLAY_PROBE, {word}, env, dir, limits);
}

TEST(ReplaySandbox, EveryLimitStopsTheProbeThatBreaksIt) {
    zbservertest::TempDir dir;
    SandboxLimits quick = tight();
    quick.wallSeconds = 0.3;
    const struct {
        std::string word;
        SandboxLimits limits;
        End end;
        int status;
    } cases[] = {
        {"loop", tight(), End::Killed, SIGXCPU},     // the CPU limit's own signal
        {"sleep", quick, End::TimedOut, 0},          // no CPU used: the deadline
        {"bigfile", tight(), End::Killed, SIGXFSZ},  // the file size limit
        {"flood", tight(), End::TooMuchOutput, 0},   // stdout past its cap
        {"memory", tight(), End::Exited, 4},         // the allocation refused
    };
    for (const auto& c : cases) {
        if (c.word == "memory" && !kAddressSpaceLimitUsable) continue;  // see the header
        const SandboxRun run = probe(c.word, dir.path, c.limits);
        EXPECT_EQ(run.end, c.end) << c.word << ": " << endName(run.end) << " " << run.status;
        EXPECT_EQ(run.status, c.status) << c.word;
        EXPECT_LE(run.out.size(), c.limits.outputBytes) << c.word;
    }
    std::error_code ec;
    EXPECT_LE(std::filesystem::file_size(dir.file("big.bin"), ec), size_t(1) << 20);
}

TEST(ReplaySandbox, OpenFilesAreCapped) {
    zbservertest::TempDir dir;
    const SandboxRun run = probe("files", dir.path);
    ASSERT_EQ(run.end, End::Exited);
    // stdin, stdout and stderr are three of the sixteen; nothing of the test's is inherited.
    EXPECT_EQ(run.out, "replay: score 13\n");
}

TEST(ReplaySandbox, TheChildSeesOnlyItsEnvironmentItsDirectoryAndNoInput) {
    zbservertest::TempDir dir;
    const SandboxRun run = probe("env", dir.path, tight(), {"HOME=/nowhere", "LANG=C.UTF-8"});
    ASSERT_EQ(run.end, End::Exited);
    EXPECT_EQ(run.out, "HOME=/nowhere\nLANG=C.UTF-8\ncwd=" +
                           std::filesystem::canonical(dir.path).string() + "\nstdin=empty\n");
}

// A TCP port on loopback that listens, for the child to try.
struct Listener {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
    Listener() {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(fd, 4) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) == 0)
            port = ntohs(at.sin_port);
    }
    ~Listener() { ::close(fd); }
    bool called() const {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
};

// What the child is walled up in, tried from inside: each attempt needs the mechanism that stops
// it, and a kernel without that one is said, not failed.
TEST(ReplaySandbox, TheChildReachesNothingPastItsWalls) {
    const Isolation& in = isolationInForce();
    std::cout << "in force: " << describeIsolation(in) << "\n";
    zbservertest::TempDir dir, elsewhere, given;
    std::ofstream(elsewhere.file("secret")) << "not for the replay\n";
    std::ofstream(given.file("picture.png")) << "an asset\n";
    Listener tcp;
    ASSERT_GT(tcp.port, 0);
    SandboxLimits limits = tight();
    limits.readable = {given.path};
    const std::string self = std::to_string(::getpid());
    const bool landlock = in.landlockAbi > 0;
    const auto beside =
        std::filesystem::path(ZB_REPLAY_PROBE).parent_path() / "CTestTestfile.cmake";
    ASSERT_TRUE(std::filesystem::exists(beside));
    // Why a case cannot be tried here; none: the mechanism that stops it is in force.
    auto lacking = [](bool inForce, const char* what) -> const char* {
        return inForce ? nullptr : what;
    };
    const char* noSeccomp = lacking(in.seccomp, "this kernel lacks seccomp");
    const char* noLandlock = lacking(landlock, "this kernel lacks Landlock");
    const struct {
        std::string words;
        bool reached;
        const char* untried;
    } cases[] = {
        {"write made", true, nullptr},  // its own directory
        {"read " + given.file("picture.png"), true, nullptr},
        {"read /usr/include/stdio.h", true, nullptr},  // the libraries' tree
        {"connect " + std::to_string(tcp.port), false, noSeccomp},
        {"resolve localhost", false, noSeccomp ? noSeccomp : noLandlock},
        {"read " + elsewhere.file("secret"), false, noLandlock},
        {"read /etc/passwd", false, noLandlock},
        {"read " + beside.string(), false, noLandlock},  // not the program's folder
        {"write " + elsewhere.file("made"), false, noLandlock},
        {"signal " + self, false,
         lacking(in.landlockAbi >= 6, "this kernel's Landlock is older than ABI 6")},
        {"unshare", false, noSeccomp},
        {"limit 0", true, nullptr},  // its own
        {"limit " + self, false, noSeccomp},
        {"signal 0", true, nullptr},  // its own group
        {"trace " + self, false,
         kSanitizerBuild ? "an ASan build lets the child trace: its leak check needs ptrace"
                         : noSeccomp},
    };
    for (const auto& c : cases) {
        if (c.untried) {
            std::cout << "SKIP " << c.words << ": " << c.untried << "\n";
            continue;
        }
        const SandboxRun run = probe(c.words, dir.path, limits);
        EXPECT_EQ(run.end, End::Exited) << c.words << ": " << run.error;
        EXPECT_EQ(run.out, c.reached ? "reached\n" : "refused\n") << c.words << ": " << run.error;
    }
    EXPECT_FALSE(tcp.called());
    EXPECT_FALSE(std::filesystem::exists(elsewhere.file("made")));
}

// How a stopping server ends the check under way instead of waiting out its deadline.
TEST(ReplaySandbox, ACancelledRunIsKilled) {
    zbservertest::TempDir dir;
    SandboxLimits patient = tight();
    patient.wallSeconds = 600;
    const std::atomic<bool> cancel{true};
    const SandboxRun run = runSandboxed(ZB_REPLAY_PROBE, {"sleep"}, {}, dir.path, patient, &cancel);
    EXPECT_EQ(run.end, End::Killed);
    EXPECT_EQ(run.status, SIGKILL);
}

TEST(ReplaySandbox, AProgramThatIsNotThereEndsAtOnce) {
    zbservertest::TempDir dir;
    const SandboxRun run = runSandboxed(dir.file("missing"), {}, {}, dir.path, tight());
    EXPECT_EQ(run.end, End::Exited);
    EXPECT_EQ(run.status, 127);
    EXPECT_TRUE(run.out.empty());
}

// At most `queueCapacity` replays wait while one is checked; more are refused at once, and a
// stopping server does not wait for the check under way.
TEST(ReplayVerifier, AFullQueueRefusesAtOnce) {
    zbservertest::ScriptedIds ids;
    zbservertest::FakeClock clock;
    zbservertest::TempDir dir;
    std::string why;
    auto store = SqliteScoreStore::open(":memory:", ids, why);
    ASSERT_TRUE(store) << why;
    const auto uid = store->submitScore(kNoPlayer, 100);
    ASSERT_TRUE(uid);
    ReplayCheckDef def;
    def.replayer = ZB_REPLAY_PROBE;
    def.tempRoot = dir.path;
    def.limits.wallSeconds = 600;
    def.workers = 1;
    def.queueCapacity = 1;
    RateLimiter limiter({0.0, 1.0}, clock);
    auto verifier = std::make_unique<ReplayVerifier>(*store, def);
    Endpoints endpoints(*store, limiter, Site{}, verifier.get());
    const std::string target = zabolin::protocol::replayUploadRequest(*uid);
    const Request upload{"/" + target.substr(0, target.find('?')),
                         target.substr(target.find('?') + 1),
                         "h",
                         "p",
                         "POST",
                         "sleep"};
    // The first is checked or waits, the second waits or is refused; the third finds no room.
    EXPECT_EQ(endpoints.serve(upload).status, 202);
    endpoints.serve(upload);
    const Reply refused = endpoints.serve(upload);
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body, "error");
    verifier.reset();  // returns without waiting out the sleeping check's ten minutes
    EXPECT_EQ(store->publicRanking(1, PublicBests::All)->top.at(0).mark, ReplayMark::None);
}

// Holds the fifo "gate" that each probe of the "gate" kind makes in its check's directory under
// `root`: once `n` are held open, that many children wait at the same time.
class Gates {
  public:
    explicit Gates(const std::string& root) : root_(root) {
        watch_[::inotify_add_watch(inotify_, root.c_str(), IN_CREATE | IN_ONLYDIR)] = root;
    }
    ~Gates() {
        release();
        ::close(inotify_);
    }
    // False when `n` were not there within a minute (the checks do not run side by side).
    bool hold(size_t n) {
        while (held_.size() < n) {
            pollfd p{inotify_, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0) return false;
            alignas(inotify_event) char events[4096];
            const ssize_t got = ::read(inotify_, events, sizeof events);
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                const auto dir = watch_.find(e->wd);
                if (dir == watch_.end() || e->len == 0) continue;
                const std::string path = dir->second + "/" + e->name;
                if (dir->second == root_) {
                    watch_[::inotify_add_watch(inotify_, path.c_str(), IN_CREATE)] = path;
                    open(path + "/gate");  // made before the watch was
                } else if (std::string(e->name) == "gate") {
                    open(path);
                }
            }
        }
        return true;
    }
    void release() {
        for (const int fd : held_) {
            if (::write(fd, "go\n", 3) != 3) ADD_FAILURE() << "a gate would not open";
            ::close(fd);
        }
        held_.clear();
    }

  private:
    void open(const std::string& gate) {
        if (!std::filesystem::exists(gate) || !seen_.insert(gate).second) return;
        const int fd = ::open(gate.c_str(), O_WRONLY | O_CLOEXEC);  // returns once a probe reads
        if (fd >= 0) held_.push_back(fd);
    }
    std::string root_;
    int inotify_ = ::inotify_init1(IN_CLOEXEC);
    std::map<int, std::string> watch_;
    std::set<std::string> seen_;
    std::vector<int> held_;
};

// With three workers, three checks wait at their gates at once while the rest stay queued, and
// every upload of the burst is marked in the end.
TEST(ReplayVerifier, ChecksRunSideBySideAndEveryQueuedOneIsMarked) {
    zbservertest::ScriptedIds ids;
    zbservertest::TempDir dir;
    std::string why;
    auto store = SqliteScoreStore::open(":memory:", ids, why);
    ASSERT_TRUE(store) << why;
    ReplayCheckDef def;
    def.replayer = ZB_REPLAY_PROBE;
    def.tempRoot = dir.path;
    def.workers = 3;
    constexpr int kUploads = 7;
    Gates gates(dir.path);
    auto verifier = std::make_unique<ReplayVerifier>(*store, def);
    for (int i = 0; i < kUploads; ++i) {
        const int32_t best = 1000 + i;
        const auto uid = store->submitScore(kNoPlayer, best);
        ASSERT_TRUE(uid);
        const std::string score = std::to_string(best);
        ASSERT_TRUE(verifier->submit(*uid, "gate " + score + " " + score));
    }
    const struct { size_t atOnce, queued; } rounds[] = {{3, 4}, {3, 1}, {1, 0}};
    for (const auto& r : rounds) {
        ASSERT_TRUE(gates.hold(r.atOnce)) << "the checks do not run side by side";
        EXPECT_EQ(verifier->queued(), r.queued);
        gates.release();
    }
    verifier->drain();
    EXPECT_EQ(verifier->checked(ReplayOutcome::Verified), size_t(kUploads));
    EXPECT_EQ(verifier->queued(), 0U);
    const auto page = store->publicRanking(10, PublicBests::All);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->top.size(), size_t(kUploads));
    for (const auto& p : page->top) EXPECT_EQ(p.mark, ReplayMark::Verified) << p.score;
}

SandboxRun exited(int status, std::string out) {
    SandboxRun r;
    r.end = End::Exited;
    r.status = status;
    r.out = std::move(out);
    return r;
}

TEST(ReplaySandbox, OnlyOneScoreLineAndAnAgreeingReportAreRead) {
    const std::string report = R"({"replay":{"score":4500,"recorded_score":4600}})";
    SandboxRun killed;
    killed.end = End::Killed;
    killed.status = SIGKILL;
    const struct {
        std::string what;
        SandboxRun run;
        std::string report;
    } refused[] = {
        {"another version", exited(3, ""), report},
        {"a damaged file", exited(2, ""), report},
        {"another failure", exited(1, "replay: score 4500\n"), report},
        {"killed", killed, report},
        {"nothing printed", exited(0, ""), report},
        {"not a number", exited(0, "replay: score lots\n"), report},
        {"a sign", exited(0, "replay: score +4500\n"), report},
        {"a second line", exited(0, "replay: score 4500\nreplay: score 9\n"), report},
        {"text before", exited(0, "hello\nreplay: score 4500\n"), report},
        {"past 31 bits", exited(0, "replay: score 2147483648\n"), report},
        {"no report", exited(0, "replay: score 4500\n"), ""},
        {"a report of no replay", exited(0, "replay: score 4500\n"), R"({"frames":3})"},
        {"a report that disagrees", exited(0, "replay: score 4500\n"),
         R"({"replay":{"score":4501,"recorded_score":4600}})"},
        {"a report with text", exited(0, "replay: score 4500\n"),
         R"({"replay":{"score":4500,"recorded_score":"4600"}})"},
        {"a broken report", exited(0, "replay: score 4500\n"), R"({"replay":{"score":45)"},
    };
    for (const auto& c : refused) {
        std::string why;
        EXPECT_FALSE(readReplayRun(c.run, c.report, why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    std::string why;
    const auto read = readReplayRun(exited(0, "replay: score 4500\n"), report, why);
    ASSERT_TRUE(read) << why;
    EXPECT_EQ(read->reached, 4500);
    EXPECT_EQ(read->recorded, 4600);
}

}  // namespace
