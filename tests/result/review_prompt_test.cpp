// What follows a game on the result screen's first frame: the review window at every third new
// best on a Japanese device, otherwise the advertisement; and the window's two buttons.
#include "result/review_prompt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/build_settings.h"
#include "app/common_item.h"
#include "app/scene_factory.h"
#include "app/settings_keys.h"
#include "engine/host_bridge.h"
#include "engine/sprite.h"
#include "native/desktop_activity.h"
#include "native/imobile_module.h"
#include "native/native_launcher.h"
#include "result/result_scene.h"
#include "support/popup_support.h"
#include "support/test_director.h"

namespace {
using namespace zabolin;

// The best that play() stores before a result. A score of 1001 beats it, and 1000 only ties it.
constexpr int32_t kStoredBest = 1000;

// Puts a real ResultScene on a test director and watches the three ways out of a game: child tag 9
// for the window, the recorded ImobileModule calls for the full-screen spot, and a counter for the
// interstitial.
struct Review : ::testing::Test {
    std::unique_ptr<zbtest::TestDirector> t;
    ResultScene* result = nullptr;
    // This module is shared by the whole process, so calls recorded by one test would show up in
    // the next one unless they are cleared.
    ImobileModule& ads = ImobileModule::shared();
    int interstitials = 0;
    int gamesBuilt = 0;

    void SetUp() override {
        installDesktopActivity(zb::HostBridge::shared());
        // The interstitial leaves through the host bridge, so a counting handler stands at that
        // end. It captures this fixture and must not be called after the fixture is gone.
        zb::HostBridge::shared().registerStaticMethod(
            NativeLauncher::className(), "onLaunchInterstitial", "()V",
            [this](const std::vector<std::string>&) { ++interstitials; });
    }
    // The factory goes first because its Game entry captures this fixture. The director and its
    // scenes go next, while the desktop activity is still installed.
    void TearDown() override {
        SceneFactory::clear();
        t.reset();
        ads.clear();
        uninstallDesktopActivity(zb::HostBridge::shared());
    }
    // A fresh device in `lang` with the given counters, then a result of `score` and its first
    // frame.
    void play(const char* lang, int32_t score, int32_t reviewCount, int32_t reviewNo) {
        // Without this reset the new director would be built while the old one still exists,
        // because make_unique runs before the assignment destroys the old object.
        t.reset();
        t = std::make_unique<zbtest::TestDirector>();
        t->host.lang = lang;
        // The best and both counters must be stored before the scene runs, since its first frame
        // compares the score, counts and chooses.
        t->settings.setInt(keys::kScore1, kStoredBest);
        t->settings.setInt(keys::kReviewCount, reviewCount);
        t->settings.setInt(keys::kReviewNo, reviewNo);
        SceneFactory::clear();
        // A plain scene stands in for the game, so a retry shows up as a higher gamesBuilt without
        // a game being played.
        SceneFactory::add(SceneId::Game, [this] {
            ++gamesBuilt;
            return zb::Scene::create();
        });
        SceneFactory::add(SceneId::Title, [] { return zb::Scene::create(); });
        CommonItem* ci = CommonItem::sharedCommonItem();
        ci->m_soundOff = 0;
        ci->m_lastScore = score;
        // Both records are emptied just before the run, so that shown() sees what this result
        // caused and nothing from an earlier play().
        ads.clear();
        interstitials = 0;
        t->run(ResultScene::createScene());
        t->frames(1);
        // The result layer is the scene's first child. A failed ASSERT here returns from play()
        // alone, and the calling test goes on.
        result = dynamic_cast<ResultScene*>(t->director->runningScene()->children().front().get());
        ASSERT_NE(result, nullptr);
        ASSERT_TRUE(result->firstFrameFlg);
    }
    // Works out which of the three appeared and checks that it came alone. The bools add up as 0
    // or 1, so a window by itself gives 1 + 0 + 0. The spot matches only if the whole call list is
    // that one call. Interstitial is also the fallback when nothing appeared, but then the sum of
    // 0 has already failed the check.
    AfterGame shown() const {
        const bool window = result->getChildByTag(9) != nullptr;
        const bool spot =
            ads.calls() == std::vector<AdCall>{{.op = AdCall::Op::ShowFullScreen,
                                                .spotId = build::kImobileAfterGameSpotId}};
        EXPECT_EQ(window + spot + interstitials, 1) << "exactly one thing follows a game";
        // The flag that silences the result's buttons has to agree with the window really being
        // there.
        EXPECT_EQ(window, result->reviewFlg);
        return window ? AfterGame::ReviewWindow
               : spot ? AfterGame::FullScreenSpot
                      : AfterGame::Interstitial;
    }
    // The button sound tells an accepted press from an ignored one: an accepted press adds one, an
    // ignored one adds none.
    int clicks() const {
        return static_cast<int>(
            std::count(t->audio.effects.begin(), t->audio.effects.end(), "sound/button1.ogg"));
    }
    // Presses the menu's first item through the event dispatcher instead of calling its handler,
    // so layering and touch areas take part. The item's position is relative to the menu and must
    // be turned into world coordinates first.
    void tap(zb::Node* menu) {
        zb::Node* item = menu->children().front().get();
        const zb::Vec2 at = menu->convertToWorldSpace(item->position());
        t->director->events().touchesBegan({zbtest::touchAt(at.x, at.y)});
        t->director->events().touchesEnded({zbtest::touchAt(at.x, at.y)});
    }
    // A stored count of 2 becomes 3 with this new best, which opens the window. The sounds are
    // emptied afterwards so that clicks() starts from zero.
    void openWindow() {
        play("ja", kStoredBest + 1, 2, 0);
        ASSERT_NE(result->reviewWindow, nullptr);
        t->audio.effects.clear();
    }
    // Call this after exactly one tap following openWindow(), because it expects a single click.
    // The cleared pointers matter as well as the removed node, since a pointer left behind would
    // refer to a dead child.
    void expectClosed() {
        EXPECT_FALSE(result->reviewFlg);
        EXPECT_EQ(result->getChildByTag(9), nullptr);
        EXPECT_EQ(result->reviewWindow, nullptr);
        EXPECT_EQ(result->reviewLaterMenu, nullptr);
        EXPECT_EQ(result->reviewOkMenu, nullptr);
        EXPECT_EQ(result->reviewScrim, nullptr);
        // A null reviewScrim does not prove that the sprite left the scene, so the children are
        // searched for its picture.
        for (const auto& c : result->children()) {
            if (auto* s = dynamic_cast<zb::Sprite*>(c.get())) {
                EXPECT_NE(s->textureName(), kPopupScrimPicture) << "the dimming has gone";
            }
        }
        EXPECT_EQ(clicks(), 1);
    }
};

// Each row gives the counters before the result and the count after it. A new best adds one and
// asks when the new count is a multiple of three and REVIEWNO is 0: 2 becomes 3 and asks, 3
// becomes 4 and does not. The rows with notBest and a count of 3 show that a standing multiple of
// three does not ask by itself.
TEST_F(Review, WhatFollowsAGame) {
    constexpr int32_t best = kStoredBest + 1, notBest = kStoredBest;  // a tie is no new best
    using enum AfterGame;
    struct Row {
        const char* lang;
        int32_t score;
        int32_t countBefore;
        int32_t reviewNo;
        AfterGame expected;
        int32_t countAfter;
    };
    // clang-format off
    const Row rows[] = {
        {"ja", best, 0, 0, FullScreenSpot, 1},
        {"ja", best, 1, 0, FullScreenSpot, 2},
        {"ja", best, 2, 0, ReviewWindow, 3},  // the third new best asks
        {"ja", best, 3, 0, FullScreenSpot, 4},
        {"ja", best, 5, 0, ReviewWindow, 6},
        {"ja", best, 2, 1, FullScreenSpot, 3},  // reviewed once: never again
        {"ja", notBest, 3, 0, FullScreenSpot, 3},
        {"ja", 0, 2, 0, FullScreenSpot, 2},
        {"en", best, 2, 0, Interstitial, 3},  // still counted for a later switch to Japanese
        {"en", notBest, 3, 0, Interstitial, 3},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.lang << " score " << r.score << " REVIEWCNT "
                                        << r.countBefore << " REVIEWNO " << r.reviewNo);
        play(r.lang, r.score, r.countBefore, r.reviewNo);
        EXPECT_EQ(shown(), r.expected);
        t->frames(30);  // only the first frame counts and chooses
        EXPECT_EQ(shown(), r.expected);
        EXPECT_EQ(t->settings.getInt(keys::kReviewCount), r.countAfter);
        // Showing the window must not count as an answer, so REVIEWNO stays as it was stored.
        EXPECT_EQ(t->settings.getInt(keys::kReviewNo), r.reviewNo);
    }
}

TEST_F(Review, TheWindowAndItsButtonsSitOverTheResult) {
    openWindow();
    const zb::Size v = t->director->visibleSize();
    EXPECT_EQ(result->reviewWindow->position(), (zb::Vec2{v.width / 2, v.height / 2}));
    EXPECT_EQ(result->reviewWindow->zOrder(), 9);
    const zb::Node* later = result->reviewLaterMenu->children().front().get();
    const zb::Node* ok = result->reviewOkMenu->children().front().get();
    // The two buttons leave a gap of 20 around the middle. On a width of 640 one ends at 310 and
    // the other starts at 330.
    EXPECT_FLOAT_EQ(later->boundingBox().maxX(), v.width / 2 - 10);
    EXPECT_FLOAT_EQ(ok->boundingBox().minX(), v.width / 2 + 10);
    EXPECT_FLOAT_EQ(later->position().y, v.height / 2 - 120);
    EXPECT_FLOAT_EQ(ok->position().y, v.height / 2 - 120);
    // The buttons are menus of their own beside the window, so they need a higher order than its 9
    // to lie on top of it.
    EXPECT_EQ(result->reviewLaterMenu->zOrder(), 120);
    EXPECT_EQ(result->reviewOkMenu->zOrder(), 120);
    // The result's buttons are dead behind the window: they lie under the dimming, through the
    // count-up and the new best's sticker too.
    for (int second = 0; second < 3; ++second) {
        // Checked after 1, 61 and 121 frames, because nodes added later by the result could
        // otherwise land above the dimming.
        EXPECT_TRUE(zbtest::dimsBehind(
            *result, result->reviewScrim,
            {result->reviewWindow, result->reviewLaterMenu, result->reviewOkMenu}));
        t->frames(60);
    }
}

TEST_F(Review, LaterClosesTheWindowAndStoresNothing) {
    openWindow();
    tap(result->reviewLaterMenu);
    expectClosed();
    EXPECT_EQ(t->settings.getInt(keys::kReviewNo), 0);
    // The count of 3 was written when the window opened. With REVIEWNO still 0, a later third new
    // best can ask again.
    EXPECT_EQ(t->settings.getInt(keys::kReviewCount), 3);
    EXPECT_TRUE(t->host.opened.empty());
    result->tapRetry(nullptr);  // the result buttons work again
    // The change to the game takes some frames, so the factory's counter is read after them.
    t->frames(32);
    EXPECT_EQ(gamesBuilt, 1);
}

TEST_F(Review, ReviewStoresTheAnswerAndOpensTheStorePage) {
    openWindow();
    tap(result->reviewOkMenu);
    expectClosed();
    // This stored 1 is the value that keeps the window away for good in the table of
    // WhatFollowsAGame.
    EXPECT_EQ(t->settings.getInt(keys::kReviewNo), 1);
    EXPECT_EQ(t->host.opened,
              std::vector<std::string>{CommonItem::sharedCommonItem()->m_reviewUrl});
}

TEST_F(Review, TheResultButtonsDoNothingWhileTheWindowIsOpen) {
    openWindow();
    // The handlers are called directly, past the dimming that would stop a touch, so this tests
    // their own check of the open window.
    result->tapRetry(nullptr);
    result->tapTitle(nullptr);
    result->tapOsusume(nullptr);
    // Longer than the 32 frames after which a retry has built its game in the Later test, so a
    // change wrongly started here would show.
    t->frames(40);
    EXPECT_EQ(clicks(), 0);
    EXPECT_EQ(gamesBuilt, 0);
    EXPECT_EQ(t->director->runningScene()->children().front().get(), result);
    EXPECT_TRUE(t->host.opened.empty());
    EXPECT_TRUE(result->reviewFlg);
}

}  // namespace
