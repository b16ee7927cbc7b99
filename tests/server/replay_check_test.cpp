// The server's check of a replay with the real game: a seeded bot game recorded by the game
// itself, then sent as it was and tampered with in each way a cheat might try. Only the replay as
// recorded verifies its best; one that plays to another score keeps that best off the public
// page; one the game will not play proves nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "replay/replay_codec.h"
#include "server/replay_verifier.h"
#include "server/sqlite_score_store.h"
#include "server_fakes.h"

namespace {
using namespace zabolin::server;

constexpr uint64_t kSeed = 5;

class ReplayCheckOfTheGame : public ::testing::Test {
  protected:
    // One bot game for the whole suite: recording it is what takes the time.
    static void SetUpTestSuite() {
        static zbservertest::TempDir dir;
        SandboxLimits generous;
        generous.cpuSeconds = 600;
        generous.memoryBytes = 0;
        generous.wallSeconds = 600;
        generous.outputBytes = 1 << 20;
        generous.errorBytes = 1 << 16;
        generous.readable = gameAssetFolders(ZB_GAME_BINARY);
        const SandboxRun run =
            runSandboxed(ZB_GAME_BINARY,
                         {"--headless", "--fixed-step", "--size", "240x427", "--autoplay", "--seed",
                          std::to_string(kSeed), "--scene", "game", "--until", "result",
                          "--data-dir", dir.path, "--server", "http://127.0.0.1:1/"},
                         {"HOME=" + dir.path, "LANG=C.UTF-8"}, dir.path, generous);
        ASSERT_EQ(run.end, SandboxRun::End::Exited) << run.error;
        ASSERT_EQ(run.status, 0) << run.error;
        std::ifstream in(dir.file("replays/best.zbr"), std::ios::binary);
        recording_ = std::string(std::istreambuf_iterator<char>(in), {});
    }

    void SetUp() override {
        ASSERT_FALSE(recording_.empty()) << "the bot game left no best.zbr";
        const zabolin::ReplayReadResult read = zabolin::decodeReplay(
            reinterpret_cast<const uint8_t*>(recording_.data()), recording_.size());
        ASSERT_EQ(read.status, zabolin::ReplayReadStatus::Ok) << read.reason;
        replay_ = read.replay;
        ASSERT_GT(replay_.score, 0);
    }

    // Checks `bytes` for a player whose stored best is `best`, as the server would.
    ReplayOutcome check(const std::string& bytes, int32_t best) {
        std::string why;
        auto store = SqliteScoreStore::open(":memory:", ids_, why);
        EXPECT_TRUE(store) << why;
        const auto id = store->submitScore(kNoPlayer, best);
        EXPECT_TRUE(id);
        ReplayCheckDef def;
        def.replayer = ZB_GAME_BINARY;
        def.tempRoot = temp_.path;
        ReplayVerifier verifier(*store, def);
        const ReplayCheck c = verifier.check(*id, bytes);
        const auto page = store->publicRanking(10, PublicBests::All);
        EXPECT_TRUE(page);
        if (page) shown_ = page->top.size() == 1 ? page->top[0].mark : std::optional<ReplayMark>();
        return c.outcome;
    }
    static std::string encoded(const zabolin::Replay& r) {
        return zabolin::encodeReplay(r).value_or("");
    }

    static std::string recording_;
    zabolin::Replay replay_;
    zbservertest::ScriptedIds ids_;
    zbservertest::TempDir temp_;
    std::optional<ReplayMark> shown_;  // the best's mark on the public page; none: not shown
};
std::string ReplayCheckOfTheGame::recording_;

TEST_F(ReplayCheckOfTheGame, TheReplayAsRecordedVerifiesItsBest) {
    EXPECT_EQ(check(recording_, replay_.score), ReplayOutcome::Verified);
    EXPECT_EQ(shown_, ReplayMark::Verified);
    EXPECT_EQ(check(recording_, replay_.score + 1), ReplayOutcome::Stale) << "not this best's";
    EXPECT_EQ(shown_, ReplayMark::None);
}

TEST_F(ReplayCheckOfTheGame, ATamperedReplayNeverVerifies) {
    zabolin::Replay moved = replay_;  // the first touch of a chain put where there is no cat
    for (zabolin::ReplayEvent& e : moved.events)
        if (e.kind == zabolin::ReplayEventKind::TouchesBegan && !e.touches.empty()) {
            e.touches[0].x = 2;
            e.touches[0].y = 2;
            break;
        }
    zabolin::Replay edited = replay_;
    edited.score += 1500;
    zabolin::Replay reseeded = replay_;
    reseeded.seed += 1;
    zabolin::Replay older = replay_;
    older.gameVersion = "0.0.1-older";
    std::string flipped = recording_;  // a byte changed in place: the file's checksum fails
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x20);

    const struct {
        std::string what, bytes;
        int32_t best;  // the best the cheat had submitted
        ReplayOutcome outcome;
    } cases[] = {
        {"one touch moved", encoded(moved), replay_.score, ReplayOutcome::Disputed},
        {"the score edited", encoded(edited), edited.score, ReplayOutcome::Disputed},
        {"the seed changed", encoded(reseeded), replay_.score, ReplayOutcome::Disputed},
        {"truncated", recording_.substr(0, recording_.size() / 2), replay_.score,
         ReplayOutcome::Refused},
        {"a byte changed", flipped, replay_.score, ReplayOutcome::Refused},
        {"another version", encoded(older), replay_.score, ReplayOutcome::Refused},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.what;
        EXPECT_EQ(check(c.bytes, c.best), c.outcome) << c.what;
        // A disputed best is off the public page; one merely refused stays, unmarked.
        EXPECT_EQ(shown_, c.outcome == ReplayOutcome::Disputed ? std::nullopt
                                                               : std::optional(ReplayMark::None))
            << c.what;
    }
}

}  // namespace
