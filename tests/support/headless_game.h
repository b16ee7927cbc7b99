// A game scene in the real application loop, headless, for tests that feed it the window
// system's own events.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/common_item.h"
#include "app/game_app.h"
#include "app/scene_factory.h"
#include "engine/sprite.h"
#include "game/game_scene.h"
#include "support/headless_app.h"

namespace zbtest {

// Runs a game scene in a headless application so that tests can queue SDL events and step frames.
// A push only fills SDL's queue; a later frames() call lets the loop handle it. The services are
// declared before the application, which works through pointers to them.
struct HeadlessGame : ::testing::Test {
    TestServices back;
    std::unique_ptr<zabolin::GameApp> app;

    void SetUp() override {
        zabolin::SceneFactory::clear();
        zabolin::SceneFactory::add(zabolin::SceneId::Game, [] { return zabolin::GameScene::createScene(); });
        zabolin::CommonItem* ci = zabolin::CommonItem::sharedCommonItem();
        ci->m_soundOff = 0;
        ci->m_isPaused = false;
        // Seeded before the start, so each test draws the same random sequence.
        back.random = zb::SeededRandom{7};
        app = std::make_unique<zabolin::GameApp>(zabolin::SceneId::Game);
        std::string error;
        ASSERT_TRUE(startHeadless(*app, back, error)) << error;
    }
    void TearDown() override {
        app.reset();
        zabolin::SceneFactory::clear();
    }
    void frames(uint64_t n) { runFrames(*app, n); }
    // Needs a running scene with at least one child; null when the first child is of another type.
    zabolin::GameScene* game() const {
        return dynamic_cast<zabolin::GameScene*>(app->director()->runningScene()->children().front().get());
    }
    static void push(SDL_Event e) { SDL_PushEvent(&e); }
    static void mouseDownAt(zb::Vec2 design) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = static_cast<int>(design.x);
        // SDL counts y down from the top, the design up from the bottom: design y 200 becomes 654.
        e.button.y = static_cast<int>(854 - design.y);
        push(e);
    }
    static void windowEvent(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        push(e);
    }
};

}  // namespace zbtest
