// The game's keys through the real application loop: key events as the window system sends them
// press the screen's own buttons, under the buttons' own rules.
#include "app/key_router.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/common_item.h"
#include "app/game_app.h"
#include "app/scene_factory.h"
#include "app/settings_keys.h"
#include "engine/keyboard_focus.h"
#include "engine/settings_store.h"
#include "engine/sprite.h"
#include "frontend/title_scene.h"
#include "game/game_scene.h"
#include "result/result_scene.h"
#include "support/headless_app.h"
#include "support/popup_support.h"

namespace {
using namespace zabolin;

// A screen with neither buttons nor a world, that counts the taps it hears.
struct Notice : zb::Layer {
    std::vector<zb::Vec2> taps;
    bool init() {
        zb::TouchHandlers h;
        h.ended = [this](const std::vector<zb::Touch>& ts) {
            for (const auto& t : ts) taps.push_back(t.location);
        };
        zb::Director::get()->events().addTouchListener(this, h);
        return true;
    }
};

struct Keys : ::testing::Test {
    zbtest::TestServices back;
    std::unique_ptr<GameApp> app;
    CommonItem* ci = CommonItem::sharedCommonItem();

    void start(SceneId first) {
        SceneFactory::clear();
        SceneFactory::add(SceneId::Title, [] { return TitleScene::createScene(); });
        SceneFactory::add(SceneId::Game, [] { return GameScene::createScene(); });
        SceneFactory::add(SceneId::Result, [] { return ResultScene::createScene(); });
        SceneFactory::add(SceneId::Logo, [] { return zb::createSceneWith<Notice>(); });
        ci->m_soundOff = 0;
        ci->m_isPaused = false;
        ci->m_lastScore = 1200;
        back.settings.setInt(keys::kTutorialFlag, 1);
        app = std::make_unique<GameApp>(first);
        std::string error;
        ASSERT_TRUE(zbtest::startHeadless(*app, back, error)) << error;
        frames(2);
    }
    void TearDown() override {
        app.reset();
        SceneFactory::clear();
    }
    void frames(uint64_t n) { zbtest::runFrames(*app, n); }
    // One key down, as SDL delivers it, then a frame to handle it.
    void key(SDL_Keycode k, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
        frames(1);
    }
    template <class L>
    L* layer() const {
        zb::Scene* s = app->director()->currentScene();
        return s && !s->children().empty() ? dynamic_cast<L*>(s->children().front().get())
                                           : nullptr;
    }
    GameScene* game() const { return layer<GameScene>(); }
    bool pauseWindowOpen() const { return app->keys()->focus().target("resume") != nullptr; }
    void playUntilGo() {
        for (int i = 0; i < 600 && !game()->gameStarted; ++i) frames(1);
        ASSERT_TRUE(game()->gameStarted);
    }
    std::string sceneName() const { return app->director()->currentScene()->name(); }
};

TEST_F(Keys, EscapeAndPPauseOnlyWhereThePauseButtonWould) {
    start(SceneId::Game);
    key(SDLK_ESCAPE);  // before go the pause button does nothing
    EXPECT_FALSE(pauseWindowOpen());
    EXPECT_FALSE(ci->m_isPaused);
    playUntilGo();
    key(SDLK_ESCAPE);
    EXPECT_TRUE(game()->isPaused);
    EXPECT_TRUE(pauseWindowOpen());
    key(SDLK_p);  // the resume button closes it
    EXPECT_FALSE(game()->isPaused);
    EXPECT_FALSE(ci->m_isPaused);
    // A finger drawing a chain: the pause button refuses, and so does the key.
    frames(120);  // the cats have settled
    GameScene* g = game();
    auto& events = app->director()->events();
    for (int i = 0; i < 35 && !g->isChaining; ++i)
        if (zb::Sprite* c = g->catByTag(1000 + i)) {
            const zb::Vec2 at = g->convertToWorldSpace(c->position());
            events.touchesBegan({zbtest::touchAt(at.x, at.y)});
            if (!g->isChaining) events.touchesCancelled({zbtest::touchAt(at.x, at.y)});
        }
    ASSERT_TRUE(g->isChaining);
    key(SDLK_ESCAPE);
    EXPECT_FALSE(g->isPaused);
    EXPECT_TRUE(g->isChaining);
}

TEST_F(Keys, MSwitchesSoundEverywhereAndBringsTheScreensMusicBack) {
    start(SceneId::Game);
    playUntilGo();
    key(SDLK_m);
    EXPECT_EQ(back.settings.getInt(keys::kSoundFlag), 1);
    EXPECT_FALSE(back.audio.playing);
    key(SDLK_m);
    EXPECT_EQ(back.settings.getInt(keys::kSoundFlag), 0);
    EXPECT_EQ(back.audio.music, "sound/Game1.ogg");
    EXPECT_TRUE(back.audio.isMusicPlaying());
    // Behind the pause window the music comes back held, as the window holds it.
    key(SDLK_ESCAPE);
    key(SDLK_m);
    key(SDLK_m);
    EXPECT_EQ(back.audio.music, "sound/Game1.ogg");
    EXPECT_FALSE(back.audio.isMusicPlaying());
    key(SDLK_ESCAPE);
    EXPECT_TRUE(back.audio.isMusicPlaying());
}

TEST_F(Keys, MOnTheTitleIsTheTitlesOwnSwitch) {
    start(SceneId::Title);
    TitleScene* title = layer<TitleScene>();
    ASSERT_NE(title, nullptr);
    key(SDLK_m);
    EXPECT_EQ(back.settings.getInt(keys::kSoundFlag), 1);
    EXPECT_EQ(title->soundIcon->texture(), app->director()->textures().get("button/soundoff1.png"));
    key(SDLK_m);
    EXPECT_EQ(back.settings.getInt(keys::kSoundFlag), 0);
    EXPECT_EQ(back.audio.music, "sound/m_title.ogg");
}

TEST_F(Keys, EnterShowsTheFocusFirstThenPressesIt) {
    start(SceneId::Title);
    key(SDLK_RETURN);
    EXPECT_EQ(app->keys()->focus().focused()->name(), "start");
    EXPECT_EQ(ci->m_sceneNo, 0);  // only shown
    key(SDLK_RETURN);
    frames(60);
    EXPECT_EQ(sceneName(), "game");
}

TEST_F(Keys, EscapeGoesBackWhereABackButtonIs) {
    start(SceneId::Result);
    frames(200);  // the score has counted up and the buttons are live
    key(SDLK_ESCAPE);
    frames(60);
    EXPECT_EQ(sceneName(), "title");
    key(SDLK_ESCAPE);  // the title has no way back: it asks whether to quit
    frames(60);
    EXPECT_EQ(sceneName(), "title");
    EXPECT_NE(app->keys()->focus().target("quit"), nullptr);
}

// Ctrl+Q ends the program from any screen the way closing the window does: the loop stops and
// what the screen stored is in the file.
TEST_F(Keys, CtrlQEndsTheProgramFromEveryScreenWithTheSettingsStored) {
    for (SceneId first : {SceneId::Game, SceneId::Title, SceneId::Result}) {
        SCOPED_TRACE(SceneFactory::nameOf(first));
        app.reset();
        back.settings.setInt(keys::kSoundFlag, 0);
        back.settings.setInt(keys::kScore1, 0);
        start(first);
        frames(200);  // a game under way, the result's score counted up
        key(SDLK_m);
        key(SDLK_q);  // no Ctrl: nothing
        const uint64_t before = app->director()->frames();
        key(SDLK_q, KMOD_LCTRL);
        frames(10);
        EXPECT_EQ(app->director()->frames(), before);  // not one frame more
        app->shutdown();
        zb::SettingsStore stored;
        ASSERT_TRUE(stored.open(back.dir + "/settings.db"));
        EXPECT_EQ(stored.getInt(keys::kSoundFlag), 1);
        EXPECT_EQ(stored.getInt(keys::kScore1), first == SceneId::Result ? 1200 : 0);
    }
}

TEST_F(Keys, EscapeOnTheTitleAsksWhetherToQuit) {
    start(SceneId::Title);
    zb::KeyboardFocus& focus = app->keys()->focus();
    auto targetNames = [&] {
        std::vector<std::string> names;
        for (const zb::Node* n : focus.targets()) names.push_back(n->name());
        return names;
    };
    key(SDLK_ESCAPE);
    const TitleScene* title = layer<TitleScene>();
    EXPECT_TRUE(zbtest::dimsBehind(*title, title->quitScrim,
                                   {title->quitWindow, title->quitMenu, title->quitCancelMenu}));
    // Only the window's buttons can be pressed, Quit first.
    EXPECT_EQ(targetNames(), (std::vector<std::string>{"quitCancel", "quit"}));
    EXPECT_EQ(focus.focused()->name(), "quit");
    key(SDLK_ESCAPE);  // again: the window goes and the title is back
    EXPECT_EQ(focus.target("quit"), nullptr);
    EXPECT_NE(focus.target("start"), nullptr);
    EXPECT_FALSE(layer<TitleScene>()->tapLock);

    // The arrows move between the two; Enter presses the one the ring is on.
    key(SDLK_ESCAPE);
    key(SDLK_RIGHT);  // shows the ring on Quit
    key(SDLK_LEFT);
    EXPECT_EQ(focus.focused()->name(), "quitCancel");
    key(SDLK_RETURN);
    EXPECT_EQ(focus.target("quit"), nullptr);

    // The mouse: Start behind the window does nothing, Cancel closes it.
    const zb::Vec2 startAt = focus.target("start")->position();
    key(SDLK_ESCAPE);
    zb::tapAt(app->director()->events(), startAt);
    frames(60);
    EXPECT_EQ(sceneName(), "title");
    zb::tapAt(app->director()->events(), focus.target("quitCancel")->position());
    EXPECT_EQ(focus.target("quit"), nullptr);

    key(SDLK_ESCAPE);
    key(SDLK_TAB);
    key(SDLK_TAB);  // Tab goes round the two: back on Quit
    EXPECT_EQ(focus.focused()->name(), "quit");
    const uint64_t before = app->director()->frames();
    key(SDLK_RETURN);
    frames(10);
    EXPECT_TRUE(app->director()->endRequested());
    EXPECT_EQ(app->director()->frames(), before + 1);
}

TEST_F(Keys, EnterOnAScreenWithoutButtonsTapsItsMiddle) {
    start(SceneId::Logo);
    key(SDLK_SPACE);
    Notice* notice = layer<Notice>();
    ASSERT_NE(notice, nullptr);
    const zb::Size vs = app->director()->visibleSize();
    EXPECT_EQ(notice->taps, (std::vector<zb::Vec2>{{vs.width / 2, vs.height / 2}}));
    SDL_Event held{};
    held.type = SDL_KEYDOWN;
    held.key.keysym.sym = SDLK_SPACE;
    held.key.repeat = 1;  // a held key presses once
    SDL_PushEvent(&held);
    frames(1);
    EXPECT_EQ(notice->taps.size(), 1u);
}

}  // namespace
