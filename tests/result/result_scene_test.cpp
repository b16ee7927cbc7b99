// The result screen: what it stores and shows, the jingle, and its buttons.
#include "result/result_scene.h"

#include <gtest/gtest.h>

#include "app/common_item.h"
#include "app/scene_factory.h"
#include "app/settings_keys.h"
#include "engine/host_bridge.h"
#include "engine/label.h"
#include "native/desktop_activity.h"
#include "support/test_director.h"

namespace {
using namespace zabolin;

struct Result : ::testing::Test {
    zbtest::TestDirector t;
    CommonItem* ci = CommonItem::sharedCommonItem();
    ResultScene* result = nullptr;
    int gamesBuilt = 0;

    void show(int32_t score) {
        SceneFactory::clear();
        SceneFactory::add(SceneId::Game, [this] {
            ++gamesBuilt;
            return zb::Scene::create();
        });
        ci->m_soundOff = 0;
        ci->m_lastScore = score;
        t.run(ResultScene::createScene());
        result = dynamic_cast<ResultScene*>(t.director->runningScene()->children().front().get());
        ASSERT_NE(result, nullptr);
    }
    void SetUp() override { installDesktopActivity(zb::HostBridge::shared()); }
    void TearDown() override {
        SceneFactory::clear();
        uninstallDesktopActivity(zb::HostBridge::shared());
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> v;
        for (const auto& c : result->children())
            if (auto* l = dynamic_cast<zb::Label*>(c.get())) v.push_back(l->string());
        return v;
    }
    int jingles() const {
        return static_cast<int>(
            std::count(t.audio.effects.begin(), t.audio.effects.end(), "sound/newRecord.ogg"));
    }
};

TEST_F(Result, ANewBestIsStoredShownAndCheeredOnce) {
    t.settings.setInt(keys::kScore1, 300);
    t.settings.setInt(keys::kScore2, 200);
    t.settings.setInt(keys::kScore3, 100);
    show(1234567);
    EXPECT_EQ(t.settings.getInt(keys::kScore1), 1234567);
    EXPECT_EQ(t.settings.getInt(keys::kScore2), 300);
    EXPECT_EQ(t.settings.getInt(keys::kScore3), 200);
    const auto shown = texts();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "1,234,567"), 2);  // the score and the best
    EXPECT_NE(std::find(shown.begin(), shown.end(), "200"), shown.end());
    t.frames(29);
    EXPECT_EQ(jingles(), 0);
    t.frames(40);
    EXPECT_EQ(jingles(), 1);
}

TEST_F(Result, NoScoreNoJingleNothingStored) {
    show(0);
    t.frames(60);
    EXPECT_EQ(jingles(), 0);
    EXPECT_FALSE(t.settings.has(keys::kScore1));
}

TEST_F(Result, RetryIsOneActionEvenWhenTappedTwice) {
    show(500);
    t.audio.log.clear();
    result->tapRetry(nullptr);
    result->tapRetry(nullptr);
    result->tapTitle(nullptr);
    EXPECT_EQ(std::count(t.audio.effects.begin(), t.audio.effects.end(), "sound/button1.ogg"), 1);
    EXPECT_EQ(ci->m_sceneNo, kSceneGameFromTutorialOrRetry);
    t.frames(32);
    EXPECT_EQ(gamesBuilt, 1);
}

TEST_F(Result, RecommendedAppsOpensTheDeveloperPage) {
    show(500);
    result->tapOsusume(nullptr);
    ASSERT_EQ(t.host.opened.size(), 1u);
    EXPECT_EQ(t.host.opened[0], ci->m_developerUrl);
}

}  // namespace
