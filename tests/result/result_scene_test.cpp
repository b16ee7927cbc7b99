// The result screen: what it stores and shows, the jingle, and its buttons.
#include "result/result_scene.h"

#include <gtest/gtest.h>

#include "app/common_item.h"
#include "app/scene_factory.h"
#include "app/server_requests.h"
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

// A new best goes to the ranking with the stored id; only a real id from a "success" reply
// replaces the stored one, even after the player has left the screen.
TEST_F(Result, ANewBestIsSubmittedAndOnlyARealIdIsKept) {
    const struct {
        const char* body;
        int32_t uid;  // stored afterwards; 77 before
    } cases[] = {
        {"success,123", 123},   {"success,0042", 42},
        {"success,9,extra", 9}, {"success", 77},
        {"ng,5", 77},           {"", 77},
        {"success,0", 77},      {"success,-5", 77},
        {"success,abc", 77},    {"success,2147483648", 77},
        {"success, 12", 77},    {"\xff\xfe,1", 77},
    };
    for (const auto& c : cases) {
        t.settings.setInt(keys::kRankUid, 77);
        t.settings.setInt(keys::kScore1, 100);
        const size_t before = t.http.requests().size();
        show(4567);
        ASSERT_EQ(t.http.requests().size(), before + 2) << c.body;  // and the banner's
        EXPECT_EQ(t.http.requests()[before].url,
                  ServerRequests::shared().base() +
                      "rankingScoreUpdate2.php?aid=36&os=1&uid=77&score=4567&unit=%E7%82%B9");
        t.run(zb::Scene::create());  // the player has moved on before the reply comes
        t.http.reply(before, 200, c.body);
        t.frames(1);
        EXPECT_EQ(t.settings.getInt(keys::kRankUid), c.uid) << c.body;
    }
}

TEST_F(Result, OnlyANewBestIsSubmitted) {
    t.settings.setInt(keys::kScore1, 500);
    t.settings.setInt(keys::kScore2, 100);
    for (int32_t score : {0, 100, 300, 500}) {
        const size_t before = t.http.requests().size();
        show(score);
        for (size_t i = before; i < t.http.requests().size(); ++i)
            EXPECT_EQ(t.http.requests()[i].url.find("rankingScoreUpdate2.php"), std::string::npos)
                << score;
    }
}

}  // namespace
