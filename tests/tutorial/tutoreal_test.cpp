// The tutorial driven headless on the fixed clock: its fourteen steps walked as a player would
// (taps, chains of a given length, taps that come too early, gestures during a page change),
// the two retries, the hand-over to the game, and the whole script played by the bot.
#include "tutorial/tutoreal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/common_item.h"
#include "app/play_log.h"
#include "app/scene_factory.h"
#include "app/scene_flow.h"
#include "app/settings_keys.h"
#include "engine/armature.h"
#include "engine/label.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "game/autoplay.h"
#include "support/test_director.h"

namespace {
using namespace zabolin;

constexpr int kFps = 60;
constexpr int kHidden = -1;  // no page on screen

enum class In {
    Tap,       // a tap that turns the page
    TooEarly,  // a tap that must do nothing
    Release,   // a chain of `n` cats drawn and let go
    Drag,      // touch down on a cat, drag over the others, let go: a gesture, not a chain
};

// One input of the walk and what the tutorial shows `check` seconds after it.
struct Row {
    In in;
    int n;         // cats in the chain (Release)
    double wait;   // seconds from the previous row's check to this input
    double check;  // seconds from this input to the check
    int kbn, page, mode;
    int shown;  // the page on screen, or kHidden
    int cats;   // cats in play (tags 1000 to 1034)
};

// The script as a first-time player goes through it, with one too short a chain at each
// judged exercise and the early taps and stray gestures a newcomer makes.
const std::vector<Row> kWalk = {
    // Page 0 comes up at 1.5 s; taps count from 2.5 s.
    {In::TooEarly, 0, 2.4, 0.05, 0, 0, 1, 0, 0},
    {In::Tap, 0, 0.1, 0.6, 1, 1, 1, 1, 0},
    {In::TooEarly, 0, 0.3, 0.05, 1, 1, 1, 1, 0},  // within a second of the change
    {In::Tap, 0, 0.1, 1.6, 2, 2, 1, 2, 1},        // one cat falls, page 2 a second later
    {In::Tap, 0, 0.5, 1.5, 3, 3, 2, kHidden, 1},
    {In::Release, 1, 0.5, 1.6, 4, 3, 1, 3, 2},  // two cats, and page 3 a second later
    {In::Tap, 0, 0.6, 1.5, 5, 4, 2, kHidden, 2},
    // One cat of the two: the other goes at once, two fresh ones fall; 2.0 s later, again.
    {In::Release, 1, 0.5, 1.5, 5, 4, 2, kHidden, 2},
    {In::Drag, 0, 0.3, 0.2, 5, 4, 2, kHidden, 2},  // touches still refused
    {In::Release, 2, 0.5, 2.5, 6, 4, 1, 4, 0},     // battle at 1.0 s, page 4 at 2.0 s
    {In::Tap, 0, 0.6, 0.5, 7, 5, 1, 4, 5},         // five cats; page 5 a second later
    {In::Drag, 0, 0.0, 1.1, 7, 5, 1, 5, 5},        // before and during the change: nothing
    {In::Drag, 0, 0.6, 0.1, 8, 6, 2, kHidden, 5},  // turns the page, starts no chain
    {In::Release, 2, 0.6, 2.5, 8, 6, 2, kHidden, 5},
    {In::Release, 3, 0.1, 2.5, 9, 6, 1, 6, 2},  // a bonus hit; the other two cats stay
    {In::Tap, 0, 0.6, 1.1, 10, 7, 1, 7, 2},
    {In::Tap, 0, 0.0, 1.1, 11, 8, 1, 8, 2},
    {In::Tap, 0, 0.0, 1.1, 12, 9, 1, 9, 2},
};

struct Tutorial : ::testing::Test {
    zbtest::TestDirector t;
    Tutoreal* tuto = nullptr;
    CommonItem* ci = CommonItem::sharedCommonItem();
    int gamesBuilt = 0;

    void SetUp() override {
        SceneFactory::clear();
        SceneFactory::add(SceneId::Tutorial, [] { return Tutoreal::createScene(); });
        SceneFactory::add(SceneId::Game, [this] {
            ++gamesBuilt;
            return zb::Scene::create();
        });
        ci->m_soundOff = 0;
        t.host.lang = "en";
        ci->m_sceneNo = kSceneStartPressed;
        PlayLog::shared().clear();
    }
    void TearDown() override { SceneFactory::clear(); }
    void enter() {
        t.run(SceneFactory::create(SceneId::Tutorial));
        tuto = dynamic_cast<Tutoreal*>(t.director->runningScene()->children().front().get());
        ASSERT_NE(tuto, nullptr);
    }
    void seconds(double s) { t.frames(static_cast<int>(s * kFps + 0.5)); }

    int count(int tagBase) const {
        int n = 0;
        for (int i = 0; i < rules::kSlotCount; ++i)
            n += tuto->getChildByTag(tagBase + i) != nullptr;
        return n;
    }
    int shownPage() const {
        if (tuto->tutoSP->scale() < 0.99f) return kHidden;
        for (int p = 0; p < kTutoPages; ++p)
            if (tuto->tutoSP->textureName() == Tutoreal::pagePicture(p, 1)) return p;
        return -2;
    }
    // The cat a touch at that cat's centre finds (the lowest slot whose box holds the point).
    int hitTag(int tag) const {
        const zb::Vec2 p = tuto->catByTag(tag)->position();
        for (int i = 0; i < rules::kSlotCount; ++i)
            if (zb::Sprite* c = tuto->catByTag(1000 + i); c && c->boundingBox().contains(p))
                return 1000 + i;
        return -1;
    }
    // `n` touchable cats, each within reach of the one before, found depth first.
    std::vector<int> path(int n) const {
        std::vector<int> p;
        std::function<bool()> extend = [&] {
            if (static_cast<int>(p.size()) == n) return true;
            for (int i = 0; i < rules::kSlotCount; ++i) {
                const int tag = 1000 + i;
                zb::Sprite* c = tuto->catByTag(tag);
                if (!c || hitTag(tag) != tag || std::find(p.begin(), p.end(), tag) != p.end())
                    continue;
                if (!p.empty()) {
                    const zb::Vec2 d = c->position() - tuto->catByTag(p.back())->position();
                    if (!rules::withinReach(d.x, d.y)) continue;
                }
                p.push_back(tag);
                if (extend()) return true;
                p.pop_back();
            }
            return false;
        };
        extend();
        return p;
    }
    void touch(int phase, zb::Vec2 at) {
        const std::vector<zb::Touch> ts{zbtest::touchAt(at.x, at.y)};
        auto& ev = t.director->events();
        if (phase == 0) ev.touchesBegan(ts);
        if (phase == 1) ev.touchesMoved(ts);
        if (phase == 2) ev.touchesEnded(ts);
    }
    zb::Vec2 worldOf(int tag) const {
        return tuto->convertToWorldSpace(tuto->catByTag(tag)->position());
    }
    // Down on the first cat, over the others, up again.
    void gesture(const std::vector<int>& tags) {
        const std::vector<zb::Vec2> at = [&] {
            std::vector<zb::Vec2> v;
            for (int tag : tags) v.push_back(worldOf(tag));
            return v;
        }();
        for (size_t i = 0; i < at.size(); ++i) touch(i == 0 ? 0 : 1, at[i]);
        touch(2, at.back());
    }
    void play(const Row& r) {
        seconds(r.wait);
        switch (r.in) {
            case In::Tap:
            case In::TooEarly:
                touch(0, {240, 200});
                touch(2, {240, 200});
                break;
            case In::Release: {
                const std::vector<int> p = path(r.n);
                ASSERT_EQ(static_cast<int>(p.size()), r.n) << "cats to chain";
                gesture(p);
                EXPECT_EQ(tuto->lastChainCount, r.n);
                break;
            }
            case In::Drag: {
                // Two cats when they lie within reach of each other, else the one to hand.
                std::vector<int> p = path(2);
                if (p.empty()) p = path(1);
                ASSERT_FALSE(p.empty());
                gesture(p);
                EXPECT_FALSE(tuto->isChaining);
                break;
            }
        }
        seconds(r.check);
        EXPECT_EQ(tuto->tutoKbn, r.kbn);
        EXPECT_EQ(tuto->tutoPage, r.page);
        EXPECT_EQ(tuto->tutoMode, r.mode);
        EXPECT_EQ(shownPage(), r.shown);
        EXPECT_EQ(count(1000), r.cats);
    }
    void walk(size_t rows = kWalk.size()) {
        for (size_t i = 0; i < rows && !HasFatalFailure(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i));
            play(kWalk[i]);
        }
    }
    int effects(const std::string& name) const {
        return static_cast<int>(std::count(t.audio.effects.begin(), t.audio.effects.end(), name));
    }
};

TEST_F(Tutorial, ScriptWalkedStepByStep) {
    enter();
    walk();
    // Shown, hidden or changed: thirteen times, each with its sound.
    EXPECT_EQ(effects("sound/pageChg.ogg"), 13);
    const TutorialRecord& log = PlayLog::shared().tutorials().front();
    EXPECT_EQ(log.steps, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12}));
    EXPECT_EQ(log.retries, 2);
    // 1, 1 and 2 cats, then 2 and 3: 150 for each square. The three of kind 1 struck big cat
    // 1, the battle's only hit: one pip, and the other three keep pulling.
    EXPECT_EQ(tuto->score, 150 * (1 + 1 + 4 + 4 + 9));
    EXPECT_TRUE(tuto->inBattle);
    EXPECT_EQ(tuto->battleTargets, (std::array<int32_t, 4>{1, 0, 1, 1}));
    EXPECT_TRUE(tuto->feverPips[0]->visible());
    EXPECT_FALSE(tuto->feverPips[1]->visible());
    EXPECT_FLOAT_EQ(tuto->timeBar->scaleX(), 1.0f);  // no clock, no credit
}

TEST_F(Tutorial, PagesOfTheDevicesLanguageAreReadAtCreation) {
    for (int lang : {0, 1}) {
        SCOPED_TRACE(lang);
        t.host.lang = lang == 0 ? "ja" : "en";
        enter();
        const size_t decoded = t.director->textures().decodes();
        for (int p = 0; p < kTutoPages; ++p)
            ASSERT_NE(t.director->textures().get(Tutoreal::pagePicture(p, lang)), nullptr);
        EXPECT_EQ(t.director->textures().decodes(), decoded);
        EXPECT_EQ(tuto->tutoSP->textureName(), Tutoreal::pagePicture(0, lang));
    }
    EXPECT_EQ(Tutoreal::pagePicture(9, 1), "back/Gamesetumei/setumei91.png");
}

// The first exercise played on the keys alone: the arrow shows the cursor on the cat, the held
// key clears it, and the line under the page speaks of what the player plays with.
TEST_F(Tutorial, TheKeysPlayAnExerciseAndTheLineUnderThePageSaysHow) {
    enter();
    walk(5);
    ASSERT_EQ(tuto->tutoMode, 2);
    const zb::Label* hint = nullptr;
    for (const zb::NodePtr& c : tuto->tutoSP->children())
        if (c->name() == "keysHint") hint = dynamic_cast<const zb::Label*>(c.get());
    ASSERT_NE(hint, nullptr);
    t.frames(1);
    EXPECT_FALSE(hint->visible()) << "the mouse's player sees only the pictures";

    EXPECT_TRUE(tuto->cursorMove({1, 0}, zb::KeySource::Keyboard));
    EXPECT_TRUE(tuto->cursor().shown());
    EXPECT_EQ(tuto->cursor().tag(), 1000);
    EXPECT_TRUE(tuto->cursorHold(true, zb::KeySource::Keyboard));
    EXPECT_TRUE(tuto->isChaining);
    EXPECT_TRUE(tuto->cursorHold(false, zb::KeySource::Keyboard));
    EXPECT_EQ(tuto->lastChainCount, 1);
    EXPECT_EQ(tuto->tutoKbn, 4);
    t.frames(1);
    EXPECT_TRUE(hint->visible());
    EXPECT_EQ(hint->string(), Tutoreal::keysHint(zb::KeySource::Keyboard, 1));

    tuto->cursorMove({0, 1}, zb::KeySource::Pad);
    t.frames(1);
    EXPECT_EQ(hint->string(), Tutoreal::keysHint(zb::KeySource::Pad, 1));
    tuto->cursorHide();  // the mouse moved
    t.frames(1);
    EXPECT_FALSE(hint->visible());
    EXPECT_FALSE(tuto->cursor().shown());
}

// The cat of the chain let go at step 5 is still being cleared when the retry takes the other
// one away and drops two fresh cats: it finishes its clearing and goes, the new cats stay.
TEST_F(Tutorial, RetryLetsTheReleasedCatFinish) {
    enter();
    walk(7);
    const std::vector<int> one = path(1);
    ASSERT_EQ(one.size(), 1u);
    gesture(one);
    t.frames(1);
    EXPECT_EQ(count(800), 1);   // still clearing
    EXPECT_EQ(count(1000), 2);  // the fresh pair
    for (int i = 0; i < 2; ++i) EXPECT_EQ(tuto->nekoKinds[i], 0);
    seconds(1.5);
    EXPECT_EQ(count(800), 0);
    EXPECT_EQ(count(1000), 2);
    EXPECT_EQ(tuto->tutoKbn, 5);
    EXPECT_TRUE(tuto->playWait);
    seconds(0.6);
    EXPECT_FALSE(tuto->playWait);
}

// The last tap covers the screen, marks the tutorial as played and opens the game, once.
TEST_F(Tutorial, LastPageHandsOverToTheGame) {
    enter();
    walk();
    t.audio.effects.clear();
    play({In::Tap, 0, 0.0, 0.1, 13, 10, 1, 9, 2});
    for (int i = 0; i < 3; ++i) {  // taps while the cover fades in
        touch(0, {240, 200});
        touch(2, {240, 200});
    }
    EXPECT_EQ(t.audio.effects, std::vector<std::string>{"sound/button1.ogg"});
    EXPECT_FALSE(t.audio.playing);
    EXPECT_EQ(ci->m_sceneNo, kSceneGameFromTutorialOrRetry);
    EXPECT_EQ(t.settings.getInt(keys::kTutorialFlag, 0), 0);  // not before the cover is in
    EXPECT_EQ(tuto->tutoKbn, 13);
    seconds(0.5);
    EXPECT_EQ(gamesBuilt, 1);
    EXPECT_EQ(t.settings.getInt(keys::kTutorialFlag, 0), 1);
    EXPECT_TRUE(PlayLog::shared().tutorials().front().finished);
    EXPECT_EQ(flowRow(FlowEvent::TitleStart).to, SceneId::Game);  // the title's next start
}

TEST_F(Tutorial, BotPlaysItThroughWithOneRetry) {
    enter();
    zb::SeededRandom botRandom(3);
    Autoplay bot(botRandom);
    for (int f = 0; f < 120 * kFps && gamesBuilt == 0; ++f) {
        bot.tick(*t.director);
        t.director->mainLoop();
    }
    ASSERT_EQ(gamesBuilt, 1);
    const TutorialRecord& log = PlayLog::shared().tutorials().front();
    EXPECT_EQ(log.steps, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(log.retries, 1);
    EXPECT_EQ(t.settings.getInt(keys::kTutorialFlag, 0), 1);
}

}  // namespace
