// Recorded games played again by the real program in a new process: a seeded bot game (which
// takes its pause once a game) reaches exactly its score, and so does a game recorded here with
// a varying frame time and a trip away through the window's focus; a tampered recording is
// refused by its checksum or reaches another score than it claims.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/build_settings.h"
#include "app/common_item.h"
#include "app/game_app.h"
#include "app/game_recorder.h"
#include "app/play_log.h"
#include "app/scene_factory.h"
#include "engine/clock.h"
#include "engine/menu.h"
#include "engine/random.h"
#include "game/autoplay.h"
#include "game/game_scene.h"
#include "replay/replay_codec.h"
#include "replay/replay_folder.h"
#include "support/test_director.h"

namespace {
using namespace zabolin;
namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// The game program with `args`, its output kept apart.
Outcome game(const std::string& work, const std::string& args) {
    const std::string out = work + "/stdout", err = work + "/stderr";
    const std::string cmd = quoted(ZB_GAME_BINARY) + " " + args + " >" + quoted(out) + " 2>" +
                            quoted(err) + " </dev/null";
    const int ws = std::system(cmd.c_str());
    Outcome r;
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

// Played back headless as fast as it goes, on a data directory of its own (which it must leave
// alone).
Outcome replay(const std::string& work, const std::string& file, const std::string& extra = "") {
    return game(work, "--replay " + quoted(file) + " --headless --fixed-step --assets " +
                          quoted(ZB_TEST_ASSETS) + " --data-dir " + quoted(work + "/replay-data") +
                          " " + extra);
}

std::string scoreLine(int32_t score) {
    return "replay: score " + std::to_string(score) + "\n";
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Work {
    std::string dir = zbtest::makeTempDir();
    ~Work() { fs::remove_all(dir); }
};

// ---- seeded bot games, recorded and played again by the program --------------------------------

struct SeededBotGame : ::testing::TestWithParam<int> {};

TEST_P(SeededBotGame, ReplaysToItsScoreInANewProcess) {
    Work w;
    const std::string data = w.dir + "/data";
    // A small canvas draws quickly; the game is laid out at 480x854 all the same.
    const Outcome rec = game(w.dir, "--headless --fixed-step --autoplay --scene game --until result "
                                "--size 240x427 --seed " + std::to_string(GetParam()) +
                                    " --data-dir " + quoted(data) + " --server http://127.0.0.1:9/" +
                                    " --assets " + quoted(ZB_TEST_ASSETS) + " --report " +
                                    quoted(w.dir + "/rec.json"));
    ASSERT_EQ(rec.status, 0) << rec.err;
    const auto report = nlohmann::json::parse(slurp(w.dir + "/rec.json"));
    ASSERT_EQ(report["games"].size(), 1u);
    const int32_t score = report["games"][0]["score"];
    ASSERT_GT(score, 0);
    const std::vector<std::string> kept = ReplayFolder(data + "/replays").games();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(slurp(kept[0]), slurp(data + "/replays/best.zbr"));
    const ReplayReadResult file = readReplayFile(kept[0]);
    ASSERT_EQ(file.status, ReplayReadStatus::Ok) << file.reason;
    EXPECT_EQ(file.replay.score, score);
    // The bot's break is in the recording: the pause window opened and closed.
    int pauses = 0;
    for (const ReplayEvent& e : file.replay.events)
        pauses += e.kind == ReplayEventKind::Interruption && e.cause == Interruption::Paused;
    EXPECT_EQ(pauses, 1);

    const Outcome played = replay(w.dir, kept[0], "--report " + quoted(w.dir + "/play.json"));
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.out, scoreLine(score));
    const auto r = nlohmann::json::parse(slurp(w.dir + "/play.json"));
    EXPECT_EQ(r["replay"]["score"], score);
    EXPECT_EQ(r["replay"]["recorded_score"], score);
    EXPECT_EQ(r["replay"]["version"], file.replay.gameVersion);
    EXPECT_FALSE(r["replay"].contains("diverged_before_frame"));
    EXPECT_EQ(r["scenes"], nlohmann::json::array({"game"}));
    // Nothing was asked of any server, and nothing was stored.
    EXPECT_TRUE(r["requests"].empty());
    EXPECT_FALSE(fs::exists(w.dir + "/replay-data"));
}

INSTANTIATE_TEST_SUITE_P(Seeds, SeededBotGame, ::testing::Values(2, 7, 31));

// The bot on the keys: its chains are the pit cursor's touches, recorded like the mouse's, so
// the game replays to its score.
TEST(KeysPlayedGame, ReplaysToItsScore) {
    Work w;
    const std::string data = w.dir + "/data";
    const Outcome rec = game(w.dir, "--headless --fixed-step --autoplay-input keys --scene game "
                                    "--until result --size 240x427 --seed 4 --data-dir " +
                                        quoted(data) + " --assets " + quoted(ZB_TEST_ASSETS) +
                                        " --report " + quoted(w.dir + "/rec.json"));
    ASSERT_EQ(rec.status, 0) << rec.err;
    const auto report = nlohmann::json::parse(slurp(w.dir + "/rec.json"));
    const int32_t score = report["games"][0]["score"];
    ASSERT_GT(report["games"][0]["chains"].size(), 20u);
    const std::vector<std::string> kept = ReplayFolder(data + "/replays").games();
    ASSERT_EQ(kept.size(), 1u);
    const Outcome played = replay(w.dir, kept[0]);
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.out, scoreLine(score));
}

// ---- a game recorded here: the real loop, a varying frame time, the focus lost and back ------------

// Frame times that wander between 1/90 and 1/30 s, as a busy machine's do.
class WanderingClock final : public zb::Clock {
  public:
    double now() const override { return now_; }
    void beginFrame() override { now_ += kSteps[n_++ % std::size(kSteps)]; }
    void advance(double s) { now_ += s; }

  private:
    static constexpr double kSteps[] = {1.0 / 60, 1.0 / 45, 1.0 / 90, 1.0 / 60, 1.0 / 30, 0.0171};
    double now_ = 4321.0;
    size_t n_ = 0;
};

TEST(RecordedGame, WithVaryingFramesAndTheFocusLostReplaysToItsScore) {
    SceneFactory::clear();
    SceneFactory::add(SceneId::Game, [] { return GameScene::createScene(); });
    SceneFactory::add(SceneId::Result, [] { return zb::Scene::create(); });
    PlayLog::shared().clear();
    CommonItem::sharedCommonItem()->m_isPaused = false;
    zbtest::TestServices back;
    WanderingClock wandering;
    zb::FrameClock clock(wandering);
    zb::SeedableRandom random(back.random);
    zb::DirectorServices services = back.services();
    services.clock = &clock;
    services.random = &random;
    std::unique_ptr<GameRecorder> recorder;
    {
        GameApp app(SceneId::Game);
        app.setLaunchHook([&](zb::Director& d) {
            recorder = std::make_unique<GameRecorder>(d, clock, random, back.dir + "/replays",
                                                      build::kVersion);
        });
        app.setInterruptionHook([&](bool toBackground, zb::LifecycleCause cause) {
            recorder->interrupted(toBackground, cause);
        });
        bool wentAway = false;
        int resumeIn = 0;
        zb::SeededRandom botRandom(9);
        Autoplay bot(botRandom);
        auto running = [&] {
            return dynamic_cast<GameScene*>(
                app.director()->runningScene()->children().front().get());
        };
        app.setAfterFrame([&] {
            recorder->afterFrame();
            bot.tick(*app.director());
            if (resumeIn > 0 && --resumeIn == 0) {
                GameScene* g = running();
                ASSERT_TRUE(g && g->resumeMenu);
                zb::Node* item = g->resumeMenu->children().front().get();
                const zb::Vec2 at = g->resumeMenu->convertToWorldSpace(item->position());
                app.director()->events().touchesBegan({zbtest::touchAt(at.x, at.y)});
                app.director()->events().touchesEnded({zbtest::touchAt(at.x, at.y)});
            }
            if (!recorder->lastSaved().empty()) app.requestQuit();
        });
        // Twenty seconds into the play the window loses the focus and gets it back five seconds later;
        // the player then presses the pause window's resume button.
        auto windowEvent = [](Uint8 what) {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.event = what;
            SDL_PushEvent(&e);
        };
        app.setLoopHook([&] {
            const GameScene* g = running();
            if (!wentAway && g && g->gameStarted && g->playElapsed() > 20 && !g->isPaused &&
                !g->feverCutIn && !g->feverEnding && !g->isGameOver) {
                wentAway = true;
                windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
            } else if (app.inBackground()) {
                wandering.advance(5.0);
                windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
                resumeIn = 30;
            }
        });
        zb::WindowConfig window;
        window.width = 240;  // laid out at 480x854 all the same, and quicker to draw
        window.height = 427;
        window.headless = true;
        std::string error;
        ASSERT_TRUE(app.start(window, services, error)) << error;
        zb::LoopConfig loop;
        loop.maxFrames = 9000;
        loop.pace = false;
        app.run(loop);
        recorder.reset();
    }
    SceneFactory::clear();
    ASSERT_FALSE(PlayLog::shared().games().empty());
    const GameRecord& g = PlayLog::shared().games().front();
    ASSERT_TRUE(g.finished);

    const std::string file = back.dir + "/replays/best.zbr";
    ReplayReadResult r = readReplayFile(file);
    ASSERT_EQ(r.status, ReplayReadStatus::Ok) << r.reason;
    EXPECT_EQ(r.replay.score, g.score);
    std::vector<Interruption> seen;
    for (const ReplayEvent& e : r.replay.events)
        if (e.kind == ReplayEventKind::Interruption) seen.push_back(e.cause);
    // The bot's own break, then the trip away (which opens the pause window) and the resume.
    const std::vector<Interruption> expected = {Interruption::Paused, Interruption::Resumed,
                                                Interruption::FocusLost, Interruption::Paused,
                                                Interruption::FocusGained, Interruption::Resumed};
    EXPECT_EQ(seen, expected);

    EXPECT_NE(r.replay.frames[100].dt, r.replay.frames[101].dt);

    Work w;
    const Outcome played = replay(w.dir, file);
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.out, scoreLine(g.score));
}

// ---- tampered recordings ------------------------------------------------------------------------

struct Tampered : ::testing::Test {
    static inline std::string dir;
    static inline std::string good;  // the file's bytes
    static inline Replay recorded;

    static void SetUpTestSuite() {
        dir = zbtest::makeTempDir();
        const Outcome rec = game(dir, "--headless --fixed-step --autoplay --scene game --until result "
                                  "--size 240x427 --seed 4 --server http://127.0.0.1:9/ --data-dir " +
                                      quoted(dir + "/data") + " --assets " + quoted(ZB_TEST_ASSETS));
        ASSERT_EQ(rec.status, 0) << rec.err;
        good = slurp(dir + "/data/replays/best.zbr");
        const ReplayReadResult r =
            decodeReplay(reinterpret_cast<const uint8_t*>(good.data()), good.size());
        ASSERT_EQ(r.status, ReplayReadStatus::Ok) << r.reason;
        recorded = r.replay;
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    Outcome play(const std::string& bytes) {
        writeBytes(dir + "/t.zbr", bytes);
        return replay(dir, dir + "/t.zbr");
    }
    Outcome play(const Replay& r) { return play(*encodeReplay(r)); }
    // The first touch that starts a chain while the clock runs.
    static size_t firstChainStart(const Replay& r) {
        for (size_t i = 0; i < r.events.size(); ++i)
            if (r.events[i].kind == ReplayEventKind::TouchesBegan && r.events[i].beforeFrame > 300)
                return i;
        return 0;
    }
};

TEST_F(Tampered, UntouchedItReplaysToItsScore) {
    const Outcome r = play(good);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, scoreLine(recorded.score));
}

// Any change to the bytes as they are is caught by the checksum: status 2, one line saying so.
TEST_F(Tampered, AnEditedByteIsRefusedByTheChecksum) {
    for (size_t at : {size_t{22}, good.size() / 2, good.size() - 9}) {
        std::string b = good;
        b[at] = static_cast<char>(b[at] + 1);
        const Outcome r = play(b);
        EXPECT_EQ(r.status, 2) << at;
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find("checksum"), std::string::npos) << r.err;
    }
}

TEST_F(Tampered, ATruncatedFileIsRefused) {
    for (size_t n : {size_t{0}, size_t{9}, good.size() / 3, good.size() - 1}) {
        const Outcome r = play(good.substr(0, n));
        EXPECT_EQ(r.status, 2) << n;
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    const Outcome missing = replay(dir, dir + "/no-such.zbr");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot be read"), std::string::npos) << missing.err;
}

// Written again whole, with a checksum to match, a changed game plays out differently: the score
// it reaches is not the one it claims, which is what the server checks.
TEST_F(Tampered, AMovedTouchReachesAnotherScore) {
    Replay r = recorded;
    ReplayTouch& t = r.events[firstChainStart(r)].touches[0];
    t.x = 5;
    t.y = 5;
    const Outcome run = play(r);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out, scoreLine(recorded.score));
}

TEST_F(Tampered, AnEditedScoreIsNotReached) {
    Replay r = recorded;
    r.score += 1000;
    const Outcome run = play(r);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, scoreLine(recorded.score));  // the game's own score, not the claim
}

TEST_F(Tampered, AChangedSeedReachesAnotherScore) {
    Replay r = recorded;
    r.seed ^= 0x5a5a;
    const Outcome run = play(r);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out, scoreLine(recorded.score));
}

TEST_F(Tampered, AnotherVersionSaysWhichAndStops) {
    Replay r = recorded;
    r.gameVersion = "0.0.1-other";
    const Outcome run = play(r);
    EXPECT_EQ(run.status, 3);
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("0.0.1-other"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(recorded.gameVersion), std::string::npos) << run.err;
}

}  // namespace
