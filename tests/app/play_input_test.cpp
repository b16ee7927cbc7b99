// Playing without a mouse, through the real application loop headless: fingers on a touch screen
// and a gamepad (SDL's virtual joystick) reach the pit as the mouse does, as touch 0.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>

#include "game/game_rules.h"
#include "support/headless_game.h"

namespace {
using namespace zabolin;
using zbtest::HeadlessGame;

constexpr uint64_t kSettledFrames = 330;  // 5.5 s: the pile has come to rest, the game runs

// Two cats of one kind within reach whose centres take them (no lower slot's box over them).
std::pair<int, int> twoTouchingCats(const GameScene& g) {
    for (int a = 0; a < rules::kSlotCount; ++a)
        for (int b = 0; b < rules::kSlotCount; ++b) {
            const zb::Sprite *ca = g.catByTag(1000 + a), *cb = g.catByTag(1000 + b);
            if (a == b || !ca || !cb || g.nekoKinds[a] != g.nekoKinds[b]) continue;
            const zb::Vec2 pa = ca->position(), pb = cb->position();
            if (g.catTagAt(pa) == 1000 + a && g.catTagAt(pb) == 1000 + b &&
                rules::withinReach(pb.x - pa.x, pb.y - pa.y))
                return {1000 + a, 1000 + b};
        }
    return {0, 0};
}

SDL_Event finger(Uint32 type, SDL_FingerID id, zb::Vec2 world) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = world.x / 480.0f;
    e.tfinger.y = (854.0f - world.y) / 854.0f;
    return e;
}

// The mouse SDL makes up from a finger.
SDL_Event madeUpMouse(Uint32 type, zb::Vec2 world) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.which = SDL_TOUCH_MOUSEID;
        e.motion.x = static_cast<int>(world.x);
        e.motion.y = static_cast<int>(854 - world.y);
    } else {
        e.button.which = SDL_TOUCH_MOUSEID;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = static_cast<int>(world.x);
        e.button.y = static_cast<int>(854 - world.y);
    }
    return e;
}

TEST_F(HeadlessGame, AFingerDrawsAChainThatScoresOnceWhateverElseTouches) {
    frames(kSettledFrames);
    GameScene* g = game();
    const auto [a, b] = twoTouchingCats(*g);
    ASSERT_NE(a, 0) << "no two touching cats of a kind in this pile";
    const zb::Vec2 pa = g->convertToWorldSpace(g->catByTag(a)->position());
    const zb::Vec2 pb = g->convertToWorldSpace(g->catByTag(b)->position());
    const int32_t before = g->score;
    push(finger(SDL_FINGERDOWN, 1, pa));
    // A second finger while the first is down is no second touch: not on its cat, not its lift.
    push(finger(SDL_FINGERDOWN, 2, pb));
    push(finger(SDL_FINGERUP, 2, pb));
    push(finger(SDL_FINGERMOTION, 1, pb));
    frames(1);
    ASSERT_TRUE(g->isChaining);
    EXPECT_EQ(g->chainTags, (std::vector<int>{a, b}));
    push(finger(SDL_FINGERUP, 1, pb));
    // The mouse SDL makes of a finger, arriving after it on another cat: as a touch it would be
    // a chain of one of its own.
    int other = 0;
    for (int i = 0; i < rules::kSlotCount && !other; ++i)
        if (const zb::Sprite* c = g->catByTag(1000 + i);
            c && 1000 + i != a && 1000 + i != b && g->catTagAt(c->position()) == 1000 + i)
            other = 1000 + i;
    ASSERT_NE(other, 0);
    const zb::Vec2 pc = g->convertToWorldSpace(g->catByTag(other)->position());
    push(madeUpMouse(SDL_MOUSEBUTTONDOWN, pc));
    push(madeUpMouse(SDL_MOUSEMOTION, pc));
    push(madeUpMouse(SDL_MOUSEBUTTONUP, pc));
    frames(1);
    EXPECT_FALSE(g->isChaining);
    EXPECT_EQ(g->score, before + 600) << "one chain of two";
}

struct VirtualPad : HeadlessGame {
    int index = -1;
    SDL_Joystick* stick = nullptr;

    void SetUp() override {
        HeadlessGame::SetUp();
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(index, 0) << SDL_GetError();
        stick = SDL_JoystickOpen(index);
        ASSERT_NE(stick, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        if (stick) SDL_JoystickClose(stick);
        if (index >= 0 && SDL_JoystickIsVirtual(index)) SDL_JoystickDetachVirtual(index);
        HeadlessGame::TearDown();
    }
    // The button down for a frame, then up for a frame.
    void press(SDL_GameControllerButton b) {
        hold(b, true);
        hold(b, false);
    }
    void hold(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(stick, b, down ? 1 : 0);
        frames(1);
    }
};

constexpr std::array<std::pair<SDL_GameControllerButton, zb::Vec2>, 4> kDpad = {{
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, {-1, 0}},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {1, 0}},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, {0, 1}},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, {0, -1}},
}};

TEST_F(VirtualPad, DrawsAChainFromThePadAloneAndPausesTheGameWhenUnplugged) {
    frames(kSettledFrames);
    ASSERT_EQ(app->padsOpen(), 1) << "the pad plugged in was opened";
    GameScene* g = game();
    press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);  // the first press shows the cursor
    ASSERT_TRUE(g->cursor().shown());
    // The D-pad steers the cursor until one of its directions leads to a cat of the same kind
    // within reach.
    SDL_GameControllerButton toward = SDL_CONTROLLER_BUTTON_INVALID;
    for (int step = 0; step < 40 && toward == SDL_CONTROLLER_BUTTON_INVALID; ++step) {
        const zb::Vec2 at = g->catByTag(g->cursor().tag())->position();
        for (const auto& [button, dir] : kDpad) {
            const int next = g->cursor().wouldGo(dir);
            const zb::Sprite* c = next ? g->catByTag(next) : nullptr;
            if (c && g->nekoKinds[next - 1000] == g->nekoKinds[g->cursor().tag() - 1000] &&
                rules::withinReach(c->position().x - at.x, c->position().y - at.y))
                toward = button;
        }
        if (toward == SDL_CONTROLLER_BUTTON_INVALID) press(kDpad[step % 4].first);
    }
    ASSERT_NE(toward, SDL_CONTROLLER_BUTTON_INVALID) << "no pair of cats the pad could chain";
    const int first = g->cursor().tag();
    const int32_t before = g->score;
    hold(SDL_CONTROLLER_BUTTON_A, true);
    ASSERT_TRUE(g->isChaining);
    press(toward);
    ASSERT_EQ(g->chainTags.size(), 2u);
    EXPECT_EQ(g->chainTags.front(), first);
    hold(SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_FALSE(g->isChaining);
    EXPECT_EQ(g->score, before + 600);

    // Pulled out with A held on a cat: the chain is dropped unscored and the pause window opens.
    frames(30);
    hold(SDL_CONTROLLER_BUTTON_A, true);
    ASSERT_TRUE(g->isChaining);
    SDL_JoystickClose(stick);
    stick = nullptr;
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    index = -1;
    frames(1);
    EXPECT_EQ(app->padsOpen(), 0);
    EXPECT_FALSE(g->isChaining);
    EXPECT_EQ(g->score, before + 600);
    EXPECT_TRUE(g->isPaused);
    EXPECT_NE(g->pauseWindow, nullptr);
}

}  // namespace
