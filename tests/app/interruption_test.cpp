// The real application loop, headless, fed with the window system's own events: losing the
// window's focus in the middle of a chain cancels the touch, so the chain is dropped unscored and
// the pause window opens.
#include <SDL.h>
#include <gtest/gtest.h>

#include "app/common_item.h"
#include "app/game_app.h"
#include "app/scene_factory.h"
#include "engine/sprite.h"
#include "game/game_scene.h"
#include "support/headless_game.h"

namespace {
using namespace zabolin;
using zbtest::HeadlessGame;

TEST_F(HeadlessGame, FocusLostMidChainDropsTheChainAndOpensThePause) {
    frames(static_cast<uint64_t>(5.5 * 60));  // the first battle is under way
    GameScene* g = game();
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->gameStarted);
    ASSERT_TRUE(g->inBattle);
    // The finger goes down on a cat through the real input path...
    int tag = 0;
    for (int i = 0; i < 35 && !tag; ++i)
        if (zb::Sprite* c = g->catByTag(1000 + i); c && c->position().y > 200) tag = 1000 + i;
    ASSERT_NE(tag, 0);
    mouseDownAt(g->convertToWorldSpace(g->catByTag(tag)->position()));
    frames(1);
    ASSERT_TRUE(g->isChaining);
    // ...and has drawn four cats of a kind whose release would be the tenth bonus hit.
    g->chainTags.clear();
    for (int i = 0; i < 35 && g->chainTags.size() < 4; ++i)
        if (g->catByTag(1000 + i)) {
            g->nekoKinds[i] = 2;
            g->chainTags.push_back(1000 + i);
        }
    g->startTag = g->chainTags.front();
    g->headTag = g->chainTags.back();
    g->battleTargets.fill(1);
    g->feverCount = 9;
    const int32_t score = g->score;

    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    // In the background the loop runs no frames; the quit lets the loop return once the focus
    // event has been handled.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    frames(1);
    EXPECT_TRUE(app->inBackground());
    EXPECT_FALSE(g->isChaining);
    EXPECT_EQ(g->score, score);
    EXPECT_EQ(g->feverCount, 9) << "no bonus hit";
    EXPECT_FALSE(g->feverCutIn);
    EXPECT_TRUE(g->isPaused) << "the pause window is open";
    EXPECT_NE(g->pauseWindow, nullptr);
}

}  // namespace
