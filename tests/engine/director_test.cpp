// The director: screen classes from the window shape, scene changes between frames, the tiled
// fade, and the stopped frame loop.
#include "engine/director.h"

#include <gtest/gtest.h>

#include "engine/action.h"
#include "engine/transition.h"
#include "support/test_director.h"

namespace {

TEST(Director, VisibleHeightFollowsTheWindowAtWidth480) {
    zbtest::TestDirector t;
    const std::tuple<int, int, float> cases[] = {
        {480, 640, 640},   {480, 854, 854},  {480, 1040, 1040}, {960, 1280, 640},
        {1080, 1920, 853}, {1280, 720, 640},  // landscape: letterboxed to the smallest portrait
                                              // class
        {480, 2000, 1136},
    };
    for (auto [w, h, vis] : cases) {
        t.director->setFrameSize(w, h);
        EXPECT_FLOAT_EQ(t.director->visibleSize().height, vis) << w << "x" << h;
        EXPECT_FLOAT_EQ(t.director->visibleSize().width, 480);
    }
    t.director->setFrameSize(0, 0);  // a minimised window: ignored
    EXPECT_FLOAT_EQ(t.director->visibleSize().height, 1136);
}

TEST(Director, ReplacementHappensBetweenFramesAndCleansTheOldScene) {
    zbtest::TestDirector t;
    auto first = zb::Scene::create();
    first->setName("first");
    t.run(first);
    int oldTicks = 0;
    first->schedule([&](float) { ++oldTicks; }, 0.0f, "tick");
    auto second = zb::Scene::create();
    second->setName("second");
    t.director->replaceScene(second);
    EXPECT_EQ(t.director->runningScene(), first.get());
    t.frames(1);
    EXPECT_EQ(t.director->runningScene(), second.get());
    EXPECT_FALSE(first->isRunning());
    t.frames(5);
    EXPECT_EQ(oldTicks, 0);
    EXPECT_EQ(t.director->scenesEntered(), (std::vector<std::string>{"first", "second"}));
    EXPECT_NE(first->token(), second->token());
}

TEST(Director, TiledFadeRunsBothScenesThenHandsOver) {
    zbtest::TestDirector t;
    auto first = zb::Scene::create();
    first->setName("first");
    t.run(first);
    auto second = zb::Scene::create();
    second->setName("second");
    bool touched = false;
    zb::TouchHandlers h;
    h.began = [&](const std::vector<zb::Touch>&) { touched = true; };
    t.director->events().addTouchListener(second.get(), h);
    t.director->replaceScene(zb::TransitionFadeTiles::create(0.7f, second));
    t.frames(2);
    EXPECT_TRUE(second->isRunning());
    EXPECT_TRUE(first->isRunning());
    EXPECT_EQ(t.director->currentScene(), second.get());
    t.director->events().touchesBegan({zbtest::touchAt(1, 1)});
    EXPECT_FALSE(touched);  // no touches during the fade
    t.frames(42);
    EXPECT_EQ(t.director->runningScene(), second.get());
    EXPECT_FALSE(first->isRunning());
    t.director->events().touchesBegan({zbtest::touchAt(1, 1)});
    EXPECT_TRUE(touched);
}

TEST(Director, StoppedLoopRunsNothingAndRestartsWithoutAJump) {
    zbtest::TestDirector t;
    auto scene = zb::Scene::create();
    t.run(scene);
    int n = 0;
    scene->schedule([&](float) { ++n; }, 0.0f, "tick");
    t.director->stopAnimation();
    EXPECT_FALSE(t.director->mainLoop());
    EXPECT_EQ(n, 0);
    t.director->startAnimation();
    float firstDt = -1;
    scene->schedule([&](float dt) { firstDt = dt; }, 0.0f, 0, 0.0f, "dt");
    t.clock.advance(30.0);  // long time away
    EXPECT_TRUE(t.director->mainLoop());
    EXPECT_EQ(n, 1);
    EXPECT_NEAR(firstDt, 1.0f / 60.0f, 1e-6);
}

TEST(Director, AHitchIsCutToAQuarterSecond) {
    zbtest::TestDirector t;
    auto scene = zb::Scene::create();
    t.run(scene);
    float seen = 0;
    scene->schedule([&](float dt) { seen = dt; }, 0.0f, "tick");
    t.clock.advance(2.0);
    t.frames(1);
    EXPECT_FLOAT_EQ(seen, zb::kMaxFrameDelta);
}

}  // namespace
