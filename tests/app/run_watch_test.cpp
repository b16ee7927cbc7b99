// The run's watch for the report: the engine's counters at the start of every game, and the
// process's memory then and when the game is over.
#include "app/run_watch.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/play_log.h"
#include "app/report.h"
#include "engine/action.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "support/test_director.h"

namespace {
using namespace zabolin;

TEST(RunWatch, EachGameStartIsTakenOnceWithWhatTheEngineHeldThen) {
    zbtest::TestDirector t;
    PlayLog::shared().clear();
    RunWatch& w = RunWatch::shared();
    w.clear();
    auto scene = zb::Scene::create();
    t.run(scene);
    w.afterFrame(*t.director);
    EXPECT_TRUE(w.gameStarts().empty()) << "no game yet";

    // A game enters with a node of its own, a running action, a request out and a sound loaded.
    const int first = PlayLog::shared().beginGame();
    auto cat = zb::Node::create();
    scene->addChild(cat);
    cat->runAction(zb::repeatForever(zb::rotateBy(1.0f, 90.0f)));
    t.http.getDetached("http://scores.example/a", nullptr);
    t.audio.preloadEffect("sound/a.ogg");
    t.frames(1);
    w.afterFrame(*t.director);
    const size_t nodesAtStart = zb::Node::liveCount();
    ASSERT_EQ(w.gameStarts().size(), 1u);
    const GameStart& g = w.gameStarts()[0];
    EXPECT_EQ(g.frame, t.director->frames());
    EXPECT_EQ(g.counters, zb::takeEngineCounters(*t.director));
    EXPECT_EQ(g.counters.httpPending, 1u);
    EXPECT_EQ(g.counters.sounds, 1u);
    EXPECT_GT(g.rssKb, 0);
    EXPECT_FALSE(g.ended);

    // Later frames of the same game add nothing; its end is noted once it is over.
    scene->addChild(zb::Node::create());
    t.frames(1);
    w.afterFrame(*t.director);
    ASSERT_EQ(w.gameStarts().size(), 1u);
    EXPECT_EQ(w.gameStarts()[0].counters.nodes, nodesAtStart);
    PlayLog::shared().game(first)->finished = true;
    t.frames(1);
    w.afterFrame(*t.director);
    EXPECT_TRUE(w.gameStarts()[0].ended);
    EXPECT_GT(w.gameStarts()[0].rssAfterKb, 0);

    PlayLog::shared().beginGame();
    t.frames(1);
    w.afterFrame(*t.director);
    ASSERT_EQ(w.gameStarts().size(), 2u);
    EXPECT_EQ(w.gameStarts()[1].counters.nodes, nodesAtStart + 1);

    const auto report = nlohmann::json::parse(buildReport(*t.director));
    const auto& engine = report.at("engine");
    ASSERT_EQ(engine.at("game_starts").size(), 2u);
    EXPECT_EQ(engine["game_starts"][0]["counters"]["nodes"], nodesAtStart);
    EXPECT_EQ(engine["game_starts"][0]["counters"]["http_pending"], 1);
    EXPECT_TRUE(engine["game_starts"][0].contains("rss_after_kb"));
    EXPECT_FALSE(engine["game_starts"][1].contains("rss_after_kb")) << "still being played";
    EXPECT_EQ(engine["counters"]["nodes"], zb::Node::liveCount());
    EXPECT_EQ(engine["http_over_budget_frames"], 0);
    PlayLog::shared().clear();
    w.clear();
}

}  // namespace
