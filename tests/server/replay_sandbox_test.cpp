// The sandbox the server re-plays replays in, against a small probe program that misbehaves on
// request: each limit stops the probe that breaks it, the child sees only what it is given, what
// a run prints is read strictly, and the queue of replays waiting for a check is bounded.
#include "server/replay_sandbox.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "protocol/protocol.h"
#include "server/endpoints.h"
#include "server/replay_verifier.h"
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
