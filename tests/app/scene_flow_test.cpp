// Changes of screen: the table's markers, sounds and music, the fade-out cover, the refusal of
// a second change, and the factory's fallbacks for screens not in the build.
#include "app/scene_flow.h"

#include <gtest/gtest.h>

#include "app/common_item.h"
#include "app/settings_keys.h"
#include "engine/scene.h"
#include "engine/settings_store.h"
#include "support/test_director.h"

namespace {
using namespace zabolin;

// The scene factory and CommonItem are shared by the whole process, so SetUp empties the one and
// resets the other's sound switch and scene marker. m_registrationFromRanking is not reset here; a
// test that depends on it sets it itself.
struct Flow : ::testing::Test {
    zbtest::TestDirector t;
    CommonItem* ci = CommonItem::sharedCommonItem();
    int built = 0;
    void SetUp() override {
        SceneFactory::clear();
        ci->m_soundOff = 0;
        ci->m_sceneNo = 0;
    }
    // The builders added by addScene hold this fixture's address, so they must be gone before it
    // is destroyed.
    void TearDown() override { SceneFactory::clear(); }
    void addScene(SceneId id) {
        SceneFactory::add(id, [this] {
            ++built;
            auto s = zb::Scene::create();
            s->addChild(zb::Layer::create());
            return s;
        });
    }
    // Returns the layer that goToScene takes as the screen being left. The pointer does not own it
    // and is good only while that scene lives. The scene made here counts in built too.
    zb::Node* startIn(SceneId id) {
        t.run(SceneFactory::create(id));
        return t.director->runningScene()->children().front().get();
    }
};

// The answer depends on what is registered at that moment: Result gives Game while only Game is
// there, and Title once Title is added.
TEST_F(Flow, FactoryFallsBackAlongTheWay) {
    EXPECT_EQ(SceneFactory::resolve(SceneId::Logo), SceneId::Empty);
    addScene(SceneId::Game);
    EXPECT_EQ(SceneFactory::resolve(SceneId::Logo), SceneId::Game);
    EXPECT_EQ(SceneFactory::resolve(SceneId::Result), SceneId::Game);
    addScene(SceneId::Title);
    EXPECT_EQ(SceneFactory::resolve(SceneId::Result), SceneId::Title);
    EXPECT_EQ(SceneFactory::create(SceneId::Ranking)->name(), "title");
}

TEST_F(Flow, CoverFadesInThenTheNextSceneIsBuilt) {
    addScene(SceneId::Game);
    addScene(SceneId::Result);
    zb::Node* layer = startIn(SceneId::Game);
    t.audio.log.clear();
    // startIn has built one scene already; from here the count shows only what goToScene causes.
    built = 0;
    ASSERT_TRUE(goToScene(layer, FlowEvent::ResultRetry));
    EXPECT_EQ(ci->m_sceneNo, kSceneGameFromTutorialOrRetry);
    EXPECT_EQ(t.audio.log, (std::vector<std::string>{"playEffect sound/button1.ogg", "stopMusic"}));
    zb::Node* cover = layer->children().back().get();
    EXPECT_EQ(cover->zOrder(), kCoverZOrder);
    EXPECT_EQ(cover->opacity(), 0);
    EXPECT_FLOAT_EQ(cover->position().y, t.director->visibleSize().height / 2);
    EXPECT_FALSE(goToScene(layer, FlowEvent::ResultTitle));  // a double tap does nothing
    // Still the one sound of the first tap: the refused call does not click either.
    EXPECT_EQ(t.audio.effects.size(), 1u);
    // At 1/60 s a frame, 29 frames fall just short of half a second and 31 go past it, so the next
    // scene must not be built while the cover is still fading in.
    t.frames(29);
    EXPECT_EQ(built, 0);
    t.frames(2);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(t.director->runningScene()->name(), "game");
    EXPECT_EQ(t.director->scenesEntered(), (std::vector<std::string>{"game", "game"}));
}

TEST_F(Flow, SoundOffSilencesTheButtonAndKeepsTheMusic) {
    addScene(SceneId::Game);
    zb::Node* layer = startIn(SceneId::Game);
    ci->m_soundOff = 1;
    t.audio.log.clear();
    ASSERT_TRUE(goToScene(layer, FlowEvent::ResultRetry));
    EXPECT_TRUE(t.audio.log.empty());
}

TEST_F(Flow, StartGoesToTheTutorialUntilItWasPlayed) {
    EXPECT_EQ(flowRow(FlowEvent::TitleStart).to, SceneId::Tutorial);
    // flowRow looks at the stored flag on each call, so the same event now has another target.
    t.settings.setInt(keys::kTutorialFlag, 1);
    EXPECT_EQ(flowRow(FlowEvent::TitleStart).to, SceneId::Game);
    EXPECT_EQ(flowRow(FlowEvent::GameOver).marker, kSceneResult);
    EXPECT_FALSE(flowRow(FlowEvent::GameOver).buttonSound);
    EXPECT_EQ(flowRow(FlowEvent::RankingClose).how, Change::TiledFade);
    EXPECT_EQ(flowRow(FlowEvent::LogoFinished).how, Change::Immediate);
    EXPECT_FALSE(flowRow(FlowEvent::TitleRanking).stopMusic);
}

TEST_F(Flow, TiledFadeLeadsToTheTitle) {
    addScene(SceneId::Ranking);
    addScene(SceneId::Title);
    zb::Node* layer = startIn(SceneId::Ranking);
    ASSERT_TRUE(goToScene(layer, FlowEvent::RankingClose));
    EXPECT_FALSE(goToScene(layer, FlowEvent::RankingClose));
    // The replacement waits for the next frame: the refusal above is of a change only requested,
    // the one below of a change already running as a transition.
    t.frames(1);
    EXPECT_TRUE(t.director->runningScene()->isTransition());
    EXPECT_FALSE(goToScene(layer, FlowEvent::RankingClose));
    t.frames(45);
    EXPECT_EQ(t.director->runningScene()->name(), "title");
    EXPECT_EQ(ci->m_sceneNo, kSceneTitle);
}

// The registration's back button returns to where the player came from: the ranking list that
// sent them there, or the title otherwise (a registration that went through forgets the way).
TEST_F(Flow, RegistrationGoesBackWhereThePlayerCameFrom) {
    for (SceneId id : {SceneId::Title, SceneId::Ranking, SceneId::RankingChk}) addScene(id);
    // Needed by the first case only; the later ones start with the flag the previous back button
    // left false.
    ci->m_registrationFromRanking = false;
    const struct {
        const char* what;
        std::vector<FlowEvent> path;  // changes made before the back button, one per screen
        SceneId back;
        int marker;
    } cases[] = {
        {"opened on its own", {}, SceneId::Title, kSceneTitle},
        {"from the ranking list", {FlowEvent::RankingRegister}, SceneId::Ranking, kSceneResult},
        {"registered, back in the list, then the title's way again",
         {FlowEvent::RankingRegister, FlowEvent::RankingChkRegistered},
         SceneId::Title,
         kSceneTitle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (FlowEvent e : c.path) {
            const SceneId from =
                e == FlowEvent::RankingRegister ? SceneId::Ranking : SceneId::RankingChk;
            ASSERT_TRUE(goToScene(startIn(from), e));
        }
        // Looked up before the change is made, because the change leaves the flag false and the
        // way back forgotten.
        EXPECT_EQ(flowRow(FlowEvent::RankingChkReturn).to, c.back);
        ASSERT_TRUE(goToScene(startIn(SceneId::RankingChk), FlowEvent::RankingChkReturn));
        EXPECT_EQ(ci->m_sceneNo, c.marker);
        EXPECT_FALSE(ci->m_registrationFromRanking);
    }
}

}  // namespace
