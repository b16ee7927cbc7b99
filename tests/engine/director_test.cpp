// The director: screen classes from the window shape, scene changes between frames, the tiled
// fade, and the stopped frame loop.
#include "engine/director.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "engine/action.h"
#include "engine/renderer.h"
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

// A recorded game is played again at the size it was laid out for, whatever the window.
TEST(Director, ALockedVisibleSizeIgnoresTheWindowShape) {
    zbtest::TestDirector t;
    t.director->lockVisibleSize(zb::Size{480, 1040});
    for (auto [w, h] : {std::pair{480, 640}, std::pair{1280, 720}, std::pair{480, 2000}}) {
        t.director->setFrameSize(w, h);
        EXPECT_FLOAT_EQ(t.director->visibleSize().height, 1040) << w << "x" << h;
    }
    t.director->lockVisibleSize(std::nullopt);
    t.director->setFrameSize(480, 640);
    EXPECT_FLOAT_EQ(t.director->visibleSize().height, 640);
}

// The game reads one time per frame: it holds between frames, and an interruption takes a
// fresh one (the time away is measured by it).
TEST(FrameClock, OneReadingPerFrameAndAFreshOneWhenAsked) {
    zb::FixedStepClock source(0.5, 10.0);
    zb::FrameClock clock(source);
    EXPECT_DOUBLE_EQ(clock.now(), 10.0);
    clock.beginFrame();
    EXPECT_DOUBLE_EQ(clock.now(), 10.5);
    source.advance(3.0);  // time passes between frames
    EXPECT_DOUBLE_EQ(clock.now(), 10.5);
    clock.refresh();
    EXPECT_DOUBLE_EQ(clock.now(), 13.5);
}

// The clock may know each frame's step better than its readings (a recorded game's).
TEST(Director, AClocksOwnStepIsTheFramesStep) {
    struct Stepped final : zb::Clock {
        double t = 50;
        double now() const override { return t; }
        void beginFrame() override { t += 1.0; }
        std::optional<float> frameStep() const override { return 0.02f; }
    } clock;
    zbtest::TestServices back;
    zb::DirectorServices s = back.services();
    s.clock = &clock;
    zb::Director d(s);
    d.runWithScene(zb::Scene::create());
    for (int i = 0; i < 3; ++i) {
        d.mainLoop();
        EXPECT_FLOAT_EQ(d.frameDelta(), 0.02f);  // not the first frame's interval, not 1 s
    }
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

// A director that really draws: in software, onto a canvas of its own.
struct DrawnDirector {
    SDL_Surface* canvas;
    SDL_Renderer* sdl;
    std::unique_ptr<zb::Renderer> renderer;
    zbtest::TestServices back;
    std::unique_ptr<zb::Director> director;

    DrawnDirector(int canvasWidth, int canvasHeight, int frameWidth, int frameHeight)
        : canvas(SDL_CreateRGBSurfaceWithFormat(0, canvasWidth, canvasHeight, 32,
                                                SDL_PIXELFORMAT_ARGB8888)),
          sdl(SDL_CreateSoftwareRenderer(canvas)) {
        renderer = std::make_unique<zb::Renderer>(sdl, frameWidth, frameHeight, zb::Size{480, 854});
        zb::DirectorServices services = back.services();
        services.renderer = renderer.get();
        director = std::make_unique<zb::Director>(services);
        director->setFrameSize(frameWidth, frameHeight);
    }
    ~DrawnDirector() {
        director.reset();
        renderer.reset();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(canvas);
    }
};

// The three bytes of the pixel at (x, y) of a frame read back from the renderer.
std::tuple<Uint8, Uint8, Uint8> pixelAt(const SDL_Surface* frame, int x, int y) {
    const auto* p = static_cast<const Uint8*>(frame->pixels) + y * frame->pitch + x * 3;
    return {p[0], p[1], p[2]};
}

// A window reshaped under a running screen letterboxes the size that screen was laid out for;
// the next screen is laid out for the new shape. Pictures are made again for the new density
// once the window has kept its size a moment, and at once when a new screen comes.
TEST(Director, AReshapedWindowLetterboxesTheRunningScreenUntilTheNext) {
    DrawnDirector dd(1280, 854, 480, 854);
    zb::Director& d = *dd.director;
    const zb::Renderer& renderer = *dd.renderer;
    d.runWithScene(zb::Scene::create());
    const zb::TexturePtr field = d.textures().get("back/Field0.png");
    ASSERT_NE(field, nullptr);
    const float points = field->size().width;

    d.setFrameSize(1280, 720);
    EXPECT_EQ(d.visibleSize(), (zb::Size{480, 640}));  // for the next screen
    EXPECT_EQ(d.sceneSize(), (zb::Size{480, 854}));
    const zb::Rect v = renderer.viewport();
    EXPECT_NEAR(v.size.height, 720, 0.01);
    EXPECT_NEAR(v.size.width, 480 * 720 / 854.0, 0.01);
    EXPECT_NEAR(v.minX() * 2 + v.size.width, 1280, 0.01);  // centred
    EXPECT_NEAR(field->pixelWidth(), points, 1) << "not made again while the size moves";
    for (int i = 0; i < 20; ++i) d.mainLoop();  // a third of a second at the same size
    EXPECT_NEAR(field->pixelWidth(), points * 720 / 854, 1);

    d.replaceScene(zb::Scene::create());
    d.mainLoop();
    EXPECT_EQ(d.sceneSize(), (zb::Size{480, 640}));
    EXPECT_NEAR(renderer.viewport().size.width, 540, 0.01);
    EXPECT_NEAR(field->pixelWidth(), points * 1.125, 1);
    const zb::Vec2 middle = d.pixelToDesign(640, 360);
    EXPECT_NEAR(middle.x, 240, 0.01);
    EXPECT_NEAR(middle.y, 320, 0.01);
}

// The bars beside the design area keep the letterbox colour, even where a picture pokes out of
// the design area.
TEST(Director, BarsKeepTheirColourWhateverPokesOut) {
    DrawnDirector dd(1280, 720, 1280, 720);
    zb::Director& d = *dd.director;
    d.setLetterboxColor({0xFF, 0xF4, 0xE0});
    auto scene = zb::Scene::create();
    auto wide = zb::ColorLayer::create({10, 20, 30});
    wide->setContentSize({800, 640});  // 160 points past either side
    wide->setPosition(-160, 0);
    scene->addChild(wide);
    d.runWithScene(scene);
    d.render();
    SDL_Surface* frame = dd.renderer->readFrame();
    ASSERT_NE(frame, nullptr);
    auto at = [&](int x, int y) { return pixelAt(frame, x, y); };
    EXPECT_EQ(at(10, 360), std::tuple(0xFF, 0xF4, 0xE0));
    EXPECT_EQ(at(368, 360), std::tuple(0xFF, 0xF4, 0xE0));
    EXPECT_EQ(at(1275, 100), std::tuple(0xFF, 0xF4, 0xE0));
    EXPECT_EQ(at(372, 360), std::tuple(10, 20, 30));
    EXPECT_EQ(at(640, 700), std::tuple(10, 20, 30));
    SDL_FreeSurface(frame);
}

// Inside the design area, what a screen leaves bare is black, as behind every screen on the
// phone (the ranking's white messages stand on it); only the bars take the letterbox colour.
TEST(Director, TheStageAScreenLeavesBareIsBlack) {
    DrawnDirector dd(1280, 720, 1280, 720);
    zb::Director& d = *dd.director;
    d.setLetterboxColor({0xFF, 0xF4, 0xE0});
    auto scene = zb::Scene::create();
    auto top = zb::ColorLayer::create({10, 20, 30});
    top->setContentSize({480, 100});
    top->setPosition(0, 540);
    scene->addChild(top);
    d.runWithScene(scene);
    d.render();
    SDL_Surface* frame = dd.renderer->readFrame();
    ASSERT_NE(frame, nullptr);
    auto at = [&](int x, int y) { return pixelAt(frame, x, y); };
    EXPECT_EQ(at(640, 50), std::tuple(10, 20, 30));
    EXPECT_EQ(at(640, 500), std::tuple(0, 0, 0));
    EXPECT_EQ(at(10, 500), std::tuple(0xFF, 0xF4, 0xE0));
    EXPECT_EQ(at(1275, 500), std::tuple(0xFF, 0xF4, 0xE0));
    SDL_FreeSurface(frame);
}

}  // namespace
