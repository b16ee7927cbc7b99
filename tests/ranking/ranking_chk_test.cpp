// The registration screen: its panel for each screen class, consent before anything is sent,
// what success and failure store and show, and where its buttons lead.
#include "ranking/ranking_chk.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "app/common_item.h"
#include "app/key_router.h"
#include "app/scene_factory.h"
#include "app/server_requests.h"
#include "app/settings_keys.h"
#include "engine/check_box.h"
#include "engine/host_bridge.h"
#include "engine/menu.h"
#include "engine/sprite.h"
#include "engine/text_box.h"
#include "engine/text_input.h"
#include "native/desktop_activity.h"
#include "ranking_scene_support.h"
#include "support/popup_support.h"
#include "support/test_director.h"

namespace {
using namespace zabolin;

// Each test opens the real registration screen in a test director, presses its buttons by name,
// and plays the server by answering the recorded requests. What the screen did is read from its
// own members, the settings, the host's opened pages and the counted scene builds. A request has
// to be sent before answer() is called, and open() before anything that uses chk.
struct Registration : ::testing::Test {
    zbtest::TestDirector t;
    CommonItem* ci = CommonItem::sharedCommonItem();
    // Borrowed from the running scene, which owns it; open() sets it anew, so keep no copy across
    // two calls.
    RankingChk* chk = nullptr;
    std::map<SceneId, int> built;

    void SetUp() override {
        zbtest::countScenesBuilt(built, {SceneId::Title, SceneId::Ranking});
        installDesktopActivity(zb::HostBridge::shared());
        ci->m_soundOff = 0;
        // Not the title, so a test can tell that the back button wrote kSceneTitle.
        ci->m_sceneNo = kSceneResult;
        // The id that must show up as uid=5 in the request and survive every reply that brings no
        // usable id.
        t.settings.setInt(keys::kRankUid, 5);
    }
    void TearDown() override {
        SceneFactory::clear();
        uninstallDesktopActivity(zb::HostBridge::shared());
    }
    // The frame size is set before the scene is created because the layout depends on the height.
    void open(int height = 854) {
        t.director->setFrameSize(480, height);
        t.run(RankingChk::createScene());
        chk = dynamic_cast<RankingChk*>(t.director->runningScene()->children().front().get());
        ASSERT_NE(chk, nullptr);
    }
    // Looks at the layer's children and one level below, where menu items sit, and returns the
    // first match. tap() hands the result on unchecked, so a name given to it must be on the
    // screen.
    zb::Node* named(const std::string& name) const {
        for (const auto& c : chk->children()) {
            if (c->name() == name) return c.get();
            for (const auto& item : c->children())
                if (item->name() == name) return item.get();
        }
        return nullptr;
    }
    void tap(const std::string& name) { zbtest::tapNode(*t.director, named(name)); }
    void touchEmptySpot() { zbtest::tapAt(*t.director, {20, 20}); }
    // Replies to the latest request, then runs a frame so that the screen gets to handle the
    // reply.
    void answer(const std::string& body, int status = 200) {
        t.http.reply(t.http.requests().size() - 1, status, body);
        t.frames(1);
    }
    // Consent given and a name typed, then register pressed.
    void registerAs(const std::string& name) {
        // The box toggles, so a tap when it is already ticked would take the consent away.
        if (!chk->m_consent) tap("consent");
        chk->m_nameBox->setText(name);
        tap("register");
    }
    int clicks() const { return zbtest::count(t.audio.effects, "sound/button1.ogg"); }
    size_t sent() const { return t.http.requests().size(); }
};

// On a screen 640 points high or less the panel is centred on the whole screen; above that, on
// the area above the bottom 75 points.
TEST_F(Registration, PanelByScreenClass) {
    for (auto [height, centreY] : {std::pair{640, 320.0f}, {641, 358.0f}, {854, 464.5f}}) {
        open(height);
        const zb::Sprite* panel = nullptr;
        for (const auto& c : chk->children())
            if (auto* s = dynamic_cast<zb::Sprite*>(c.get());
                s && s->textureName() == "ranking/rankchk/Window21.png")
                panel = s;
        ASSERT_NE(panel, nullptr);
        EXPECT_FLOAT_EQ(panel->position().y, centreY) << height;
        const float ph = panel->contentSize().height;
        EXPECT_FLOAT_EQ(chk->m_nameBox->position().y, centreY + ph / 2 - 120) << height;
        EXPECT_FLOAT_EQ(named("register")->position().y, centreY - ph / 2 + 30) << height;
        EXPECT_EQ(chk->m_nameBox->maxLength(), 8u);
    }
}

TEST_F(Registration, NothingIsSentWithoutConsentOrAName) {
    open();
    const size_t before = sent();
    chk->m_nameBox->setText("Tama");
    tap("register");
    EXPECT_EQ(clicks(), 1);  // it only clicks
    EXPECT_EQ(sent(), before);

    tap("consent");
    tap("consent");  // unticked again
    tap("register");
    EXPECT_EQ(sent(), before);

    // registerAs ticks the consent again, so only the blank name holds the request back. The box
    // is emptied and stays open for typing.
    registerAs("   ");
    EXPECT_EQ(sent(), before);
    EXPECT_EQ(chk->m_nameBox->text(), "");
    EXPECT_FALSE(chk->m_inFlight);
    EXPECT_TRUE(chk->m_nameBox->isEnabled());

    // The spaces are trimmed before sending: the address carries name=Tama.
    registerAs("  Tama  ");
    ASSERT_EQ(sent(), before + 1);
    EXPECT_EQ(t.http.requests().back().url,
              ServerRequests::shared().base() +
                  "rankingNameUpdate2.php?aid=36&os=1&uid=5&name=Tama&unit=%E7%82%B9");
    EXPECT_FALSE(chk->m_nameBox->isEnabled());
    tap("register");  // one registration at a time
    EXPECT_EQ(sent(), before + 1);
}

TEST_F(Registration, SuccessStoresTheConsentAndLeadsToTheList) {
    const struct {
        const char* body;
        int32_t uid;  // stored afterwards; 5 before
    } cases[] = {{"success,77", 77},
                 {"success, 77\n", 77},
                 {"success", 5},
                 {"success,abc", 5},
                 {"success,0", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        t.settings.setInt(keys::kRankUid, 5);
        t.settings.setInt(keys::kRankPolicy, 0);
        built.clear();
        open();
        registerAs("Tama");
        answer(c.body);
        EXPECT_TRUE(chk->m_donePicture->visible());
        EXPECT_TRUE(chk->m_registered);
        EXPECT_EQ(t.settings.getInt(keys::kRankUid), c.uid);
        EXPECT_EQ(t.settings.getInt(keys::kRankPolicy), 1);
        touchEmptySpot();
        t.frames(43);
        EXPECT_EQ(built[SceneId::Ranking], 1);
    }
}

// The whole screen without the mouse: the name typed into its box, the consent ticked, the
// registration sent and its message closed, all from the keyboard.
TEST_F(Registration, KeysAloneRegisterAName) {
    open();
    KeyRouter keys(*t.director);
    auto key = [&](zb::Key k) { keys.keyPressed({k, false, false}); };
    auto sdl = [](SDL_Event e) { return zb::TextInputRouter::shared().handleEvent(e); };
    // The first Enter only makes the focus visible; it takes a second one to start editing.
    key(zb::Key::Enter);  // shows where the focus is: the name box
    EXPECT_EQ(keys.focus().focused(), chk->m_nameBox);
    key(zb::Key::Enter);
    ASSERT_TRUE(chk->m_nameBox->isEditing());
    // Zeroed first, so the fields not set here hold no stray values.
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    std::strcpy(typed.text.text, "Neko");
    EXPECT_TRUE(sdl(typed));
    SDL_Event enter{};
    enter.type = SDL_KEYDOWN;
    enter.key.keysym.sym = SDLK_RETURN;
    EXPECT_TRUE(sdl(enter));  // the box takes its Enter: the typing ends, nothing is pressed
    EXPECT_FALSE(chk->m_nameBox->isEditing());
    EXPECT_EQ(sent(), 0u);
    for (zb::Key k : {zb::Key::Tab, zb::Key::Tab, zb::Key::Space}) key(k);  // policy, consent
    EXPECT_TRUE(chk->m_consent);
    // The focus moves on from the consent box, past the back button, to register.
    for (zb::Key k : {zb::Key::Tab, zb::Key::Tab, zb::Key::Enter}) key(k);  // back, register
    ASSERT_EQ(sent(), 1u);
    EXPECT_NE(t.http.requests()[0].url.find("Neko"), std::string::npos) << t.http.requests()[0].url;
    answer("success,77");
    ASSERT_TRUE(chk->m_donePicture->visible());
    key(zb::Key::Enter);  // no button on screen: Enter is a touch anywhere, closing the message
    t.frames(43);
    EXPECT_EQ(built[SceneId::Ranking], 1);
}

TEST_F(Registration, AFailureShowsUntilATouchThenEditingGoesOn) {
    // Status 200 is a refusal by the server, with the body "error". 0 is this test's own mark for
    // a request that fails without any reply. Both must end the same way.
    for (int status : {200, 0}) {
        SCOPED_TRACE(status);
        t.settings.setInt(keys::kRankPolicy, 0);
        built.clear();
        open();
        registerAs("Tama");
        if (status)
            answer("error", status);
        else {
            t.http.fail(t.http.requests().size() - 1);
            t.frames(1);
        }
        EXPECT_TRUE(chk->m_failPicture->visible());
        EXPECT_TRUE(chk->m_messageShown);
        // A failed registration stores nothing: the id stays 5 and the consent stays 0.
        EXPECT_EQ(t.settings.getInt(keys::kRankUid), 5);
        EXPECT_EQ(t.settings.getInt(keys::kRankPolicy), 0);
        // The touch on the back button only takes the picture away.
        tap("back");
        EXPECT_FALSE(chk->m_failPicture->visible());
        EXPECT_TRUE(chk->m_nameBox->isEnabled());
        EXPECT_EQ(chk->m_nameBox->text(), "Tama");
        EXPECT_FALSE(chk->m_inFlight);
        // Run as long as a scene change gets elsewhere, to show that the first touch did not start
        // one late.
        t.frames(43);
        EXPECT_EQ(built[SceneId::Title], 0);
        tap("back");
        // Written at the press itself, before the title has been built.
        EXPECT_EQ(ci->m_sceneNo, kSceneTitle);
        t.frames(43);
        EXPECT_EQ(built[SceneId::Title], 1);
    }
}

// Both answers stand on the game's dimming, over the panel and its buttons, on a window taller
// than the dimming's picture too; a failure's touch takes the dimming away with the picture.
TEST_F(Registration, TheAnswersStandOnTheDimming) {
    const std::pair<const char*, int> cases[] = {
        {"error", 640}, {"success,77", 854}, {"error", 1400}};
    for (const auto& [reply, height] : cases) {
        SCOPED_TRACE(testing::Message() << reply << " at height " << height);
        open(height);
        EXPECT_FALSE(chk->m_mask->visible());
        registerAs("Tama");
        answer(reply);
        const zb::Node* picture = chk->m_registered ? chk->m_donePicture : chk->m_failPicture;
        EXPECT_TRUE(zbtest::dimsBehind(*chk, chk->m_mask, {picture}));
        if (chk->m_registered) continue;  // its touch leaves for the list
        touchEmptySpot();
        EXPECT_FALSE(chk->m_mask->visible());
        EXPECT_FALSE(picture->visible());
    }
}

TEST_F(Registration, PolicyOpensOurServersPageExceptWhileSending) {
    open();
    tap("policy");
    ASSERT_EQ(t.host.opened.size(), 1u);
    EXPECT_EQ(t.host.opened[0], ServerRequests::shared().base() + "portal/policy/index.html");
    // The request stays unanswered, so the two taps below fall in the time of sending and must do
    // nothing.
    registerAs("Tama");
    tap("policy");
    tap("back");
    EXPECT_EQ(t.host.opened.size(), 1u);
    t.frames(43);
    EXPECT_EQ(built[SceneId::Title], 0);
}

// A name refused before sending says why, in the player's language; the screen reads no Japanese
// for an English player.
TEST_F(Registration, ARefusedNameSaysWhyInThePlayersLanguage) {
    const struct {
        const char* lang;
        const char* why;
    } cases[] = {
        {"ja", "名前に , | # や制御文字は使えません"},
        {"en", "Names cannot contain , | # or control characters."},
    };
    for (const auto& c : cases) {
        t.host.lang = c.lang;
        open();
        const size_t before = sent();
        registerAs("#1");
        EXPECT_EQ(sent(), before);
        EXPECT_TRUE(chk->m_failPicture->visible());
        EXPECT_EQ(chk->m_refusalLine->string(), c.why);
        std::vector<std::string> texts;
        zbtest::labelTexts(*chk, texts);
        if (std::string(c.lang) == "en") {
            for (const std::string& text : texts) EXPECT_FALSE(zbtest::hasJapanese(text)) << text;
        }
        // Dismissed, then a name the server refuses: no reason of ours under the picture.
        touchEmptySpot();
        registerAs("Tama");
        answer("error");
        EXPECT_EQ(chk->m_refusalLine->string(), "");
    }
}

TEST_F(Registration, BackGoesToTheTitleOnce) {
    open();
    t.audio.log.clear();
    tap("back");
    // Calls the handler directly, past the touch path, so the screen itself has to ignore a second
    // return.
    chk->tapReturn(nullptr);
    tap("policy");
    t.frames(43);
    EXPECT_EQ(built[SceneId::Title], 1);
    // One click for three presses: the ignored ones make no sound either.
    EXPECT_EQ(clicks(), 1);
    EXPECT_TRUE(t.host.opened.empty());
}

}  // namespace
