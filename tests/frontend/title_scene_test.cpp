// The title menu: its layout for each screen class, where start leads, the sound switch and its
// stored flag, and the buttons under mashing.
#include "frontend/title_scene.h"

#include <gtest/gtest.h>

#include "app/common_item.h"
#include "app/scene_factory.h"
#include "app/server_requests.h"
#include "app/settings_keys.h"
#include "engine/host_bridge.h"
#include "engine/log.h"
#include "engine/menu.h"
#include "engine/sprite.h"
#include "native/desktop_activity.h"
#include "native/imobile_module.h"
#include "support/test_director.h"

namespace {
using namespace zabolin;

struct Title : ::testing::Test {
    zbtest::TestDirector t;
    CommonItem* ci = CommonItem::sharedCommonItem();
    TitleScene* title = nullptr;
    // Counts the scenes made per id; titles are not counted. Tests that compare the whole map also
    // prove that no other scene was built.
    std::map<SceneId, int> built;

    void SetUp() override {
        SceneFactory::clear();
        for (SceneId id : {SceneId::Game, SceneId::Tutorial, SceneId::Ranking})
            SceneFactory::add(id, [this, id] {
                ++built[id];
                return zb::Scene::create();
            });
        SceneFactory::add(SceneId::Title, [] { return TitleScene::createScene(); });
        installDesktopActivity(zb::HostBridge::shared());
        ImobileModule::shared().clear();
        // The common item outlives each test, so what an earlier one left in these fields is wiped
        // here.
        ci->m_soundOff = 0;
        ci->m_adSpotsRegistered = false;
        ci->m_sceneNo = kSceneTitle;
        zb::log::resetErrorCount();
    }
    void TearDown() override {
        // The makers registered in SetUp hold this fixture's address, so they must go before it
        // does.
        SceneFactory::clear();
        uninstallDesktopActivity(zb::HostBridge::shared());
        ImobileModule::shared().clear();
    }
    // Builds a fresh title and makes it the running scene; a test may call it repeatedly. The
    // default height of 854 lies between 731 and 1040, so it gives the tall layout with a banner.
    void show(int height = 854) {
        // The size goes in before the scene is created, because the title's layout depends on it.
        t.director->setFrameSize(480, height);
        t.run(SceneFactory::create(SceneId::Title));
        // Borrowed from the running scene, which holds the title as its first child. Each show()
        // replaces it, so nodes taken from an earlier title must not be kept.
        title = dynamic_cast<TitleScene*>(t.director->runningScene()->children().front().get());
        ASSERT_NE(title, nullptr);
    }
    // Searches exactly two levels down, the children of the title's children, and returns the
    // first match or null. tap() uses the result unchecked, so the name must exist.
    zb::Node* named(const char* name) const {
        for (const auto& menu : title->children())
            for (const auto& c : menu->children())
                if (c->name() == name) return c.get();
        return nullptr;
    }
    // Press and release at one point with no frame between, so several taps in a row all land
    // within the same frame.
    void tapAt(zb::Vec2 at) {
        t.director->events().touchesBegan({zbtest::touchAt(at.x, at.y)});
        t.director->events().touchesEnded({zbtest::touchAt(at.x, at.y)});
    }
    void tap(const char* button) { tapAt(named(button)->position()); }
    void tapSoundSwitch() { tapAt(title->soundIcon->position()); }
    int spritesNamed(const std::string& picture) const {
        int n = 0;
        for (const auto& c : title->children())
            if (auto* s = dynamic_cast<zb::Sprite*>(c.get()); s && s->textureName() == picture) ++n;
        return n;
    }
};

TEST_F(Title, ScreenClassesByVisibleHeight) {
    struct Case {
        int height;
        float bottom;
        bool tall, banner;
    };
    const Case cases[] = {
        {640, 0, false, false},  {641, 75, true, false},   {730, 75, true, false},
        {731, 75, true, true}, {1040, 75, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        show(c.height);
        EXPECT_EQ(title->bottomMargin, c.bottom);
        EXPECT_EQ(title->topMargin, 0);  // until a banner comes
        EXPECT_EQ(title->tallScreen, c.tall);
        EXPECT_EQ(title->bannerEnabled, c.banner);
        EXPECT_EQ(spritesNamed("back/back2.png"), c.tall ? 1 : 0);
        // The row of buttons hangs from the top right, 15 points apart; the logo below it.
        const zb::Node* apps = named("osusume");
        EXPECT_FLOAT_EQ(apps->boundingBox().maxX(), 480 - 15);
        EXPECT_FLOAT_EQ(apps->boundingBox().maxY(), c.height - 15);
        // The logo and start share the sky down to the background's cats with equal gaps,
        // never less than 12 points at any height, the start button whole even when it pulses.
        const zb::Rect logo = title->logo->boundingBox();
        const zb::Node* start = named("start");  // measured unscaled: it pulses
        // Half the height is added because the position is the button's centre. The bounding box
        // would change with the pulse and make the gaps depend on the frame.
        const float startTop = start->position().y + start->contentSize().height / 2;
        const float startBottom = startTop - start->contentSize().height;
        const float gap = apps->boundingBox().minY() - logo.maxY();
        EXPECT_GE(gap, 12);
        EXPECT_NEAR(logo.minY() - startTop, gap, 0.01);
        // The lower bound rises with the margin, so on tall screens the third gap is measured from
        // 75 points higher.
        EXPECT_NEAR(startBottom - (c.bottom + kTitleHeapTop), gap, 0.01);
        // Scaling about the centre adds height * (scale - 1) / 2 at each edge; a 100 point button
        // at scale 1.1 would need 5 points of gap.
        EXPECT_GE(gap, start->contentSize().height * (kStartPulseScale - 1) / 2);
        EXPECT_GE(title->soundIcon->boundingBox().minX(), 12);
        const zb::Rect rank = named("ranking")->boundingBox();
        EXPECT_FLOAT_EQ(apps->boundingBox().minX() - rank.maxX(), 15);
        EXPECT_FLOAT_EQ(rank.minX() - named("twitter")->boundingBox().maxX(), 15);
        EXPECT_FLOAT_EQ(
            named("twitter")->boundingBox().minX() - title->soundIcon->boundingBox().maxX(), 15);
        EXPECT_EQ(title->soundIcon->position().y, apps->position().y);
        // The count is reset only in SetUp, so an error at one height also shows at the heights
        // after it.
        EXPECT_EQ(zb::log::errorCount(), 0);  // every picture is there
    }
}

// The start button pulses to draw the eye; a still screen holds it at its size.
TEST_F(Title, AStillTitleHoldsItsStartButton) {
    for (int reduced : {0, 1}) {
        t.settings.setInt(keys::kReducedMotion, reduced);
        show();
        // Both start at 1, so least can only fall and most can only rise: a pulse must grow the
        // button and never shrink it below its size.
        float least = 1, most = 1;
        for (int frame = 0; frame < 90; ++frame) {
            // One frame at a time, so the peak between two samples is not skipped.
            t.frames(1);
            least = std::min(least, named("start")->scale());
            most = std::max(most, named("start")->scale());
        }
        EXPECT_EQ(most > 1.0f, reduced == 0) << "reduced " << reduced << ": up to " << most;
        EXPECT_EQ(least, 1.0f) << "reduced " << reduced;
    }
    t.settings.setInt(keys::kReducedMotion, 0);
}

TEST_F(Title, StartLeadsToTheTutorialUntilItHasBeenPlayed) {
    const std::pair<int, SceneId> cases[] = {{0, SceneId::Tutorial}, {1, SceneId::Game}};
    for (auto [flag, to] : cases) {
        SCOPED_TRACE(flag);
        t.settings.setInt(keys::kTutorialFlag, flag);
        built.clear();
        show();
        // Emptied so the check below sees this case's sounds alone: four taps, one click.
        t.audio.effects.clear();
        for (int i = 0; i < 3; ++i) tap("start");  // mashed: one change
        // A different button after start must be ignored too, which the empty list of opened pages
        // confirms.
        tap("osusume");
        EXPECT_EQ(t.audio.effects, std::vector<std::string>{"sound/button1.ogg"});
        EXPECT_FALSE(t.audio.playing);  // the title music stops
        EXPECT_EQ(ci->m_sceneNo, kSceneStartPressed);
        t.frames(40);
        EXPECT_EQ(built, (std::map<SceneId, int>{{to, 1}}));
        EXPECT_TRUE(t.host.opened.empty());
    }
}

TEST_F(Title, FirstStartWithoutTheTutorialInTheBuildPlaysAGame) {
    SceneFactory::clear();
    SceneFactory::add(SceneId::Game, [this] {
        ++built[SceneId::Game];
        return zb::Scene::create();
    });
    SceneFactory::add(SceneId::Title, [] { return TitleScene::createScene(); });
    // The tutorial flag is not set here, so this relies on it reading as unplayed; with 1 stored,
    // start would go to the game anyway.
    show();
    tap("start");
    t.frames(40);
    EXPECT_EQ(built[SceneId::Game], 1);
}

TEST_F(Title, SoundSwitchRoundTripThroughTheStore) {
    show();
    EXPECT_EQ(title->soundIcon->textureName(), "button/soundon1.png");
    EXPECT_EQ(t.audio.music, "sound/m_title.ogg");
    EXPECT_FLOAT_EQ(t.audio.musicVol, 1.0f);
    t.audio.log.clear();
    tapSoundSwitch();
    EXPECT_EQ(title->soundIcon->textureName(), "button/soundoff1.png");
    EXPECT_EQ(t.settings.getInt(keys::kSoundFlag), 1);
    // Comparing the whole log shows that switching off does nothing but shut the audio down.
    EXPECT_EQ(t.audio.log, std::vector<std::string>{"shutdown"});  // and no click
    tapSoundSwitch();
    EXPECT_EQ(title->soundIcon->textureName(), "button/soundon1.png");
    // The stored flag is inverted: 1 means off, 0 means on.
    EXPECT_EQ(t.settings.getInt(keys::kSoundFlag), 0);
    EXPECT_TRUE(t.audio.playing);
    EXPECT_FLOAT_EQ(t.audio.musicVol, 0.7f);
    // Effects were not cleared since show(), so this one click covers both taps and belongs to
    // switching on.
    EXPECT_EQ(t.audio.effects, std::vector<std::string>{"sound/button1.ogg"});

    // A title made with the switch stored off shows it off and stays silent.
    tapSoundSwitch();
    t.audio.log.clear();
    show();
    EXPECT_EQ(ci->m_soundOff, 1);
    EXPECT_EQ(title->soundIcon->textureName(), "button/soundoff1.png");
    EXPECT_TRUE(t.audio.log.empty());
}

TEST_F(Title, SoundSwitchStillWorksWhileTheCoverFadesIn) {
    t.settings.setInt(keys::kTutorialFlag, 1);
    show();
    tap("start");
    // Ten frames stop partway through the change, while the title still exists; the 30 below
    // complete the 40 the other tests allow.
    t.frames(10);
    tapSoundSwitch();
    EXPECT_EQ(t.settings.getInt(keys::kSoundFlag), 1);
    t.frames(30);
    EXPECT_EQ(built[SceneId::Game], 1);
}

TEST_F(Title, SecondTitleRegistersNoSpotsAndKeepsTheMusicGoing) {
    t.host.lang = "ja";
    show();
    EXPECT_EQ(ImobileModule::shared().calls().size(), 3u);
    t.audio.log.clear();
    show();
    EXPECT_EQ(ImobileModule::shared().calls().size(), 3u);
    // rfind with position 0 tests for a prefix: it returns 0 only when the line starts with
    // playMusic, so other log lines are allowed.
    for (const std::string& line : t.audio.log) EXPECT_NE(line.rfind("playMusic", 0), 0u) << line;
    t.host.lang = "en";
}

TEST_F(Title, RankingKeepsTheMusicAndRecommendedAppsOpensTheDeveloperPage) {
    show();
    // Opening the page leaves the title unlocked, so ranking can be tapped next; the reverse order
    // would not work, as ranking leaves the title.
    tap("osusume");
    EXPECT_EQ(t.host.opened, std::vector<std::string>{ci->m_developerUrl});
    EXPECT_FALSE(title->tapLock);
    tap("ranking");
    EXPECT_EQ(ci->m_sceneNo, kSceneResult);
    EXPECT_TRUE(t.audio.playing);
    t.frames(40);
    EXPECT_EQ(built[SceneId::Ranking], 1);
}

TEST_F(Title, RankingStaysQuietWhileTheRankingIsNotInTheBuild) {
    SceneFactory::clear();
    SceneFactory::add(SceneId::Title, [] { return TitleScene::createScene(); });
    show();
    t.audio.log.clear();
    tap("ranking");
    // With no maker for the ranking, the tap must leave the lock, the audio and the scene number
    // untouched.
    EXPECT_FALSE(title->tapLock);
    EXPECT_TRUE(t.audio.log.empty());
    EXPECT_EQ(ci->m_sceneNo, kSceneTitle);
}

// Every title asks for the share links afresh; the share text keeps only the latest reply's.
TEST_F(Title, ShareLinksAreAskedForByEveryTitleAndReadFromTheReply) {
    const struct {
        const char* what;
        int status;
        const char* body;
        const char* links;
    } cases[] = {
        {"both platforms", 200, "https://a.example/i|https://a.example/d",
         "\nios:https://a.example/i\nAndroid:https://a.example/d"},
        {"only this platform", 200, "NON|https://a.example/d", "\nAndroid:https://a.example/d"},
        {"no links", 200, "NON|NON", ""},
        {"refused", 200, "error", ""},
        {"empty", 200, "", ""},
        {"a server error", 500, "oops|x", ""},
        {"one field only", 200, "https://a.example/i", "\nios:https://a.example/i"},
    };
    for (const auto& c : cases) {
        ci->m_shareLink = "\nios:stale";
        // Requests pile up across the cases, so this is the index of the first one the next title
        // sends.
        const size_t before = t.http.requests().size();
        show();
        // An assert, not an expect, because the lines below index the list at this position.
        ASSERT_EQ(t.http.requests().size(), before + 2) << c.what;  // and the banner's
        EXPECT_EQ(t.http.requests()[before].url,
                  ServerRequests::shared().base() + "getTweetURL.php?aid=24");
        EXPECT_EQ(ci->m_shareLink, "") << c.what << ": emptied when the request goes out";
        t.http.reply(before, c.status, c.body);
        t.frames(1);
        EXPECT_EQ(ci->m_shareLink, c.links) << c.what;
    }
}

}  // namespace
