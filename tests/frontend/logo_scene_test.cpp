// The logo: it moves on to the title once, at the animation's first movement event, with the
// full-screen advertisement on Japanese devices; a missing or silent animation still moves on.
#include "frontend/logo_scene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/build_settings.h"
#include "app/common_item.h"
#include "app/scene_factory.h"
#include "native/imobile_module.h"
#include "support/test_director.h"

namespace {
using namespace zabolin;

// Plays the logo scene in a test director, with a stub in the title's place that counts its builds
// and records how many advertisement calls had been made by then. Each test goes through start,
// then steps frames until the stub fires. The scene factory, the animation data and the
// advertisement call list are shared by the whole process, so they are emptied on both sides of
// each test.
struct Logo : ::testing::Test {
    std::unique_ptr<zbtest::TestDirector> t;
    int titles = 0;
    size_t spotsWhenTitleBuilt = 0;

    void SetUp() override {
        SceneFactory::clear();
        zb::ArmatureData::shared().clear();
        ImobileModule::shared().clear();
        SceneFactory::add(SceneId::Title, [this] {
            ++titles;
            spotsWhenTitleBuilt = ImobileModule::shared().calls().size();
            return zb::Scene::create();
        });
    }
    void TearDown() override {
        SceneFactory::clear();
        zb::ArmatureData::shared().clear();
        ImobileModule::shared().clear();
    }
    void start(const std::string& lang, const std::string& assets = ZB_TEST_ASSETS) {
        t = std::make_unique<zbtest::TestDirector>(assets);
        t->host.lang = lang;
        CommonItem::sharedCommonItem();
        t->run(LogoScene::createScene());
    }
    // The frame on which the title was built, or -1 within `limit` frames.
    int framesUntilTitle(int limit) {
        // The result is the number of frames run, counted from 1. The title count has to be 0 on
        // entry, since an old one would end the loop at frame 1.
        for (int f = 1; f <= limit; ++f) {
            t->frames(1);
            if (titles > 0) return f;
        }
        return -1;
    }
};

TEST_F(Logo, MovesOnOnceAtTheFirstMovementEvent) {
    start("en");
    zb::Scene* logo = t->director->runningScene();
    ASSERT_TRUE(dynamic_cast<LogoScene*>(logo->children().front().get())->rogoAnim->isPlaying());
    t->director->events().touchesBegan({zbtest::touchAt(240, 400)});  // touches do nothing
    t->director->events().touchesEnded({zbtest::touchAt(240, 400)});
    // The file blends in for 120 frames and reports "start" as the blend ends.
    const int f = framesUntilTitle(400);
    // The lower bound also rules out the fallback for an unusable animation, which acts within 2
    // frames, and the -1 of a title that never came.
    EXPECT_GE(f, 119);
    EXPECT_LE(f, 123);
    t->frames(400);  // neither the movement's completion nor the fallback builds another title
    EXPECT_EQ(titles, 1);
    EXPECT_TRUE(ImobileModule::shared().calls().empty());
    EXPECT_TRUE(t->audio.log.empty());  // no music on the logo
}

TEST_F(Logo, JapaneseDevicesSeeTheFullScreenSpotBeforeTheTitle) {
    start("ja");
    ASSERT_GT(framesUntilTitle(400), 0);
    const std::vector<AdCall> expected = {
        {.op = AdCall::Op::RegisterFullScreen,
         .spotId = build::kImobileLogoSpotId,
         .publisherId = build::kImobilePublisherId,
         .mediaId = build::kImobileMediaId},
        {.op = AdCall::Op::ShowFullScreen, .spotId = build::kImobileLogoSpotId}};
    EXPECT_EQ(ImobileModule::shared().calls(), expected);
    // Both calls had been made when the title was built; the list compared above would look the
    // same if the advertisement came after it.
    EXPECT_EQ(spotsWhenTitleBuilt, 2u);
}

TEST_F(Logo, BrokenAnimationsStillMoveOn) {
    struct Case {
        const char* what;
        std::string json;
        int within;  // frames
    };
    const std::string silent = R"({"armature_data":[{"name":"Rogo","bone_data":[]}],
        "animation_data":[{"name":"Rogo","mov_data":[{"name":"Rogo","dr":60,"lp":false,
        "to":100000,"mov_bone_data":[]}]}]})";
    const std::string otherMovement = R"({"armature_data":[{"name":"Rogo","bone_data":[]}],
        "animation_data":[{"name":"Rogo","mov_data":[{"name":"Idle","dr":60,"lp":true,
        "mov_bone_data":[]}]}]})";
    // The first three have no movement to play and must move on within 2 frames. The last has one
    // that reports nothing in time, so it waits out the limit, turned from seconds into frames at
    // 60 a second with 2 to spare.
    const Case cases[] = {
        {"missing file", "", 2},
        {"not JSON", "{oops", 2},
        {"no movement Rogo", otherMovement, 2},
        {"no event for ages", silent, static_cast<int>(kLogoLongestSec * 60) + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        titles = 0;
        zb::ArmatureData::shared().clear();
        const std::string root = zbtest::makeTempDir();
        std::filesystem::create_directories(root + "/Rogo");
        // The stream is a temporary, closed at the end of the statement, so the text is written
        // out before the scene loads it.
        if (!c.json.empty()) std::ofstream(root + "/Rogo/Rogo.ExportJson") << c.json;
        start("en", root);
        const int f = framesUntilTitle(c.within + 100);
        EXPECT_GT(f, 0);
        EXPECT_LE(f, c.within);
        // Ends this director before its assets are deleted and before start builds the next one.
        t.reset();
        std::filesystem::remove_all(root);
    }
}

}  // namespace
