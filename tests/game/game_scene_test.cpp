// The game scene driven headless on the fixed clock: the start, the refill, chains drawn by
// touches, the release, fever, pause, time-up and a whole game played by the bot.
#include "game/game_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <tuple>

#include "app/common_item.h"
#include "app/game_app.h"
#include "app/play_log.h"
#include "app/scene_factory.h"
#include "app/screen_layout.h"
#include "app/settings_keys.h"
#include "engine/armature.h"
#include "engine/label.h"
#include "engine/sprite.h"
#include "game/autoplay.h"
#include "support/popup_support.h"
#include "support/test_director.h"

namespace {
using namespace zabolin;

constexpr int kFps = 60;

struct Game : ::testing::Test {
    zbtest::TestDirector t;
    GameScene* game = nullptr;
    CommonItem* ci = CommonItem::sharedCommonItem();

    void start(int height = 854) {
        SceneFactory::clear();
        SceneFactory::add(SceneId::Game, [] { return GameScene::createScene(); });
        ci->m_soundOff = 0;
        ci->m_isPaused = false;
        ci->m_backgroundMarked = false;
        PlayLog::shared().clear();
        t.director->setFrameSize(480, height);
        t.run(SceneFactory::create(SceneId::Game));
        game = dynamic_cast<GameScene*>(t.director->runningScene()->children().front().get());
        ASSERT_NE(game, nullptr);
    }
    void TearDown() override { SceneFactory::clear(); }
    void seconds(double s) { t.frames(static_cast<int>(s * kFps + 0.5)); }
    int catCount() const {
        int n = 0;
        for (int i = 0; i < rules::kSlotCount; ++i)
            n += game->catByTag(rules::kCatTagBase + i) != nullptr;
        return n;
    }
    zb::Vec2 worldOf(int tag) const {
        zb::Sprite* c = game->catByTag(tag);
        return game->convertToWorldSpace(c->position());
    }
    void touch(int phase, int tag) {
        const zb::Vec2 p = worldOf(tag);
        const std::vector<zb::Touch> ts{zbtest::touchAt(p.x, p.y)};
        auto& ev = t.director->events();
        if (phase == 0) ev.touchesBegan(ts);
        if (phase == 1) ev.touchesMoved(ts);
        if (phase == 2) ev.touchesEnded(ts);
    }
    // Two cats of one kind within reach, the first not overlapped by a lower slot's cat.
    bool findPair(int& a, int& b) {
        for (int i = 0; i < rules::kSlotCount; ++i)
            for (int j = 0; j < rules::kSlotCount; ++j) {
                if (i == j || game->nekoKinds[i] != game->nekoKinds[j]) continue;
                zb::Sprite *ci_ = game->catByTag(1000 + i), *cj = game->catByTag(1000 + j);
                if (!ci_ || !cj) continue;
                const zb::Vec2 d = cj->position() - ci_->position();
                if (!rules::withinReach(d.x, d.y) || d.length() < 40) continue;
                if (hitTag(1000 + i) != 1000 + i || hitTag(1000 + j) != 1000 + j) continue;
                a = 1000 + i;
                b = 1000 + j;
                return true;
            }
        return false;
    }
    // Settled cats, and a chain of two drawn through them by touches.
    void drawPair(int& a, int& b) {
        start();
        seconds(8.0);
        ASSERT_TRUE(findPair(a, b));
        touch(0, a);
        touch(1, b);
    }
    // The cat a touch at that cat's centre finds (the lowest slot in sight whose box holds the
    // point).
    int hitTag(int tag) {
        const zb::Vec2 p = game->catByTag(tag)->position();
        for (int i = 0; i < rules::kSlotCount; ++i)
            if (zb::Sprite* c = game->catByTag(1000 + i);
                c && game->inSight(c) && c->boundingBox().contains(p))
                return 1000 + i;
        return -1;
    }
};

TEST_F(Game, ScreenClassesByVisibleHeight) {
    start(640);
    EXPECT_FALSE(game->tallScreen);
    EXPECT_FLOAT_EQ(game->bottomMargin, 0);
    EXPECT_EQ(game->backSprite, nullptr);
    start(641);
    EXPECT_TRUE(game->tallScreen);
    EXPECT_FLOAT_EQ(game->bottomMargin, 75);
    EXPECT_NE(game->backSprite, nullptr);
}

TEST_F(Game, PitStaysEmptyUntilGoThenFillsAtOnce) {
    start();
    seconds(3.7);
    EXPECT_EQ(catCount(), 0);
    EXPECT_FALSE(game->gameStarted);
    seconds(0.6);
    EXPECT_TRUE(game->gameStarted);
    EXPECT_EQ(catCount(), rules::kSlotCount);
    for (int kind : game->nekoKinds) EXPECT_LT(kind, 4);
}

TEST_F(Game, FreedSlotsAreRefilledAtTheLowestSpawnPoints) {
    start();
    seconds(4.5);
    for (int slot : {5, 17, 30}) game->removeChildByTag(1000 + slot);
    EXPECT_EQ(catCount(), 32);
    // The next half-second check refills slots 5, 17 and 30 at spawn points 0, 1 and 2 (they
    // have had one physics step by the time we look: the points are 75 apart, so 25 tells).
    for (int f = 0; f < 31 && catCount() < 35; ++f) t.frames(1);
    ASSERT_EQ(catCount(), 35);
    const int slots[] = {5, 17, 30};
    for (int i = 0; i < 3; ++i) {
        zb::Sprite* c = game->catByTag(1000 + slots[i]);
        EXPECT_NEAR(c->position().x, game->dropX[i], 25.0f) << slots[i];
        EXPECT_NEAR(c->position().y, game->dropY[i], 25.0f) << slots[i];
    }
}

TEST_F(Game, TouchesBeforeGoDoNothing) {
    start();
    seconds(2.0);
    t.director->events().touchesBegan({zbtest::touchAt(240, 300)});
    EXPECT_FALSE(game->isChaining);
}

TEST_F(Game, DragAddsBacksUpAndReleaseScores) {
    start();
    seconds(8.0);  // cats have settled
    int a = 0, b = 0;
    ASSERT_TRUE(findPair(a, b));
    touch(0, a);
    ASSERT_TRUE(game->isChaining);
    EXPECT_EQ(game->chainTags, std::vector<int>{a});
    touch(1, b);
    ASSERT_EQ(game->chainTags.size(), 2u);
    EXPECT_EQ(game->chainDots.size(), 2u);
    EXPECT_EQ(game->chainBars.size(), 1u);
    EXPECT_NE(game->getChildByTag(rules::kHeadMarkerTag), nullptr);
    touch(1, a);  // back onto the one before: the head comes off
    EXPECT_EQ(game->chainTags, std::vector<int>{a});
    EXPECT_TRUE(game->chainBars.empty());
    touch(1, b);
    const int32_t before = game->score;
    touch(2, b);
    EXPECT_FALSE(game->isChaining);
    EXPECT_EQ(game->score - before, 600);
    EXPECT_EQ(game->getChildByTag(rules::kHeadMarkerTag), nullptr);
    // Both cats now carry their clearing tags until they go, then their slots refill.
    EXPECT_NE(game->getChildByTag(a - 200), nullptr);
    seconds(1.5);
    EXPECT_EQ(game->getChildByTag(a - 200), nullptr);
    EXPECT_NE(game->catByTag(a), nullptr);
    ASSERT_FALSE(PlayLog::shared().games().empty());
    const auto& chains = PlayLog::shared().games().back().chains;
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0].n, 2);
    EXPECT_EQ(chains[0].points, 600);
}

TEST_F(Game, AChainedCatThatLeftThePitIsSkippedButCounted) {
    int a = 0, b = 0;
    drawPair(a, b);
    if (HasFatalFailure()) return;
    game->removeChildByTag(b);  // fell out and was taken away
    t.frames(2);                // the upkeep runs with the head gone
    const int32_t before = game->score;
    t.director->events().touchesEnded({zbtest::touchAt(1, 1)});
    EXPECT_EQ(game->score - before, 600);
    seconds(2.0);
}

TEST_F(Game, PauseTimeDoesNotCountAgainstTheBar) {
    start();
    seconds(10.0);
    const double before = game->playElapsed();
    game->tapStop(nullptr);
    ASSERT_TRUE(game->isPaused);
    EXPECT_TRUE(ci->m_isPaused);
    game->tapStop(nullptr);  // pressing pause again while open does nothing
    EXPECT_TRUE(game->isPaused);
    seconds(10.0);
    game->tapBackGame(nullptr);
    EXPECT_FALSE(game->isPaused);
    EXPECT_FALSE(ci->m_isPaused);
    EXPECT_NEAR(game->playElapsed(), before, 0.05);
}

// The score at the top counts up to the game's score, grouped like every score the game shows.
TEST_F(Game, TheScoreDisplayCountsUpGroupedByThousands) {
    start();
    seconds(3.9);
    ASSERT_TRUE(game->gameStarted);
    game->score = 1234500;
    seconds(0.1);
    const std::string rolling = game->scoreLabel->string();
    EXPECT_NE(rolling, "1,234,500");  // still counting
    seconds(3);
    EXPECT_EQ(game->scoreLabel->string(), "1,234,500");
}

TEST_F(Game, TimeUpHandsTheScoreOnThreeSecondsLater) {
    start();
    seconds(3.9);
    ASSERT_TRUE(game->gameStarted);
    game->score = 4321;
    while (game->playElapsed() < 59.95) t.frames(1);
    EXPECT_FALSE(game->isGameOver);
    seconds(0.1);
    EXPECT_TRUE(game->isGameOver);
    t.director->events().touchesBegan({zbtest::touchAt(240, 300)});
    EXPECT_FALSE(game->isChaining);
    seconds(2.9);
    EXPECT_EQ(t.director->runningScene()->children().front().get(), game);
    seconds(0.7);
    EXPECT_EQ(ci->m_lastScore, 4321);
    EXPECT_EQ(ci->m_sceneNo, kSceneResult);
    EXPECT_NE(t.director->runningScene()->children().front().get(), game);
}

TEST_F(Game, AutoplayGameEndsWithTheSumOfItsChains) {
    start();
    zb::SeededRandom botRandom(3);
    Autoplay bot(botRandom);
    for (int f = 0; f < 150 * kFps && !PlayLog::shared().games().front().finished; ++f) {
        bot.tick(*t.director);
        t.director->mainLoop();
    }
    const GameRecord& g = PlayLog::shared().games().front();
    ASSERT_TRUE(g.finished);
    int64_t sum = 0;
    bool credit = false, bonus = false, longChain = false;
    for (const ChainRecord& c : g.chains) {
        EXPECT_EQ(c.hidden, 0) << "the bot chained a cat out of sight";
        sum += c.points;
        credit |= c.creditSec > 0;
        bonus |= c.bonusHit;
        longChain |= c.n >= 7;
    }
    EXPECT_EQ(sum, g.score);
    EXPECT_EQ(ci->m_lastScore, g.score);
    EXPECT_GT(g.chains.size(), 20u);
    EXPECT_TRUE(credit);
    EXPECT_TRUE(bonus);
    EXPECT_TRUE(longChain);
    EXPECT_FALSE(g.fevers.empty());
    EXPECT_GE(g.playSec, 60.0);
}

// A chain of `n` cats of one kind laid down by hand, as if drawn (the release only reads it).
void fakeChain(GameScene* game, int kind, int n) {
    game->chainTags.clear();
    int added = 0;
    for (int i = 0; i < rules::kSlotCount && added < n; ++i) {
        if (!game->catByTag(1000 + i)) continue;
        game->nekoKinds[i] = kind;
        game->chainTags.push_back(1000 + i);
        ++added;
    }
    game->startTag = game->chainTags.front();
    game->headTag = game->chainTags.back();
    game->isChaining = true;
}

TEST_F(Game, TheTenthBonusHitSetsOffTheFeverAndTheNextReleaseAfterFifteenSecondsEndsIt) {
    start();
    seconds(6.0);  // the first battle runs: every big cat is a target
    ASSERT_TRUE(game->inBattle);
    game->feverCount = 9;
    fakeChain(game, 2, 3);
    t.director->events().touchesEnded({zbtest::touchAt(1, 1)});
    EXPECT_TRUE(game->isFever);
    EXPECT_TRUE(game->feverCutIn);
    EXPECT_EQ(game->feverCount, 0);
    EXPECT_EQ(game->battleTargets[2], 0);
    EXPECT_TRUE(game->feverPips[9]->visible());
    // Nothing may start during the cut-in.
    t.director->events().touchesBegan({zbtest::touchAt(240, 200)});
    EXPECT_FALSE(game->isChaining);
    const double elapsedAtRelease = game->playElapsed();
    seconds(0.5 + 0.9 + 1.8 + 0.1);  // follow-up, then the cut-in
    EXPECT_FALSE(game->feverCutIn);
    // The cut-in did not run the play clock.
    EXPECT_NEAR(game->playElapsed() - elapsedAtRelease, 1.4 + 0.1, 0.05);
    seconds(1.0);
    int catsInFever = 0;
    for (int i = 0; i < rules::kSlotCount; ++i)
        if (game->catByTag(1000 + i)) {
            ++catsInFever;
            EXPECT_TRUE(game->nekoKinds[i] == 4 || game->nekoKinds[i] == 5);
        }
    EXPECT_EQ(catsInFever, rules::kSlotCount);
    // A fever chain of kind 4 scores but is never a bonus hit (and never reads a fifth target).
    fakeChain(game, 4, 3);
    t.director->events().touchesEnded({zbtest::touchAt(1, 1)});
    EXPECT_EQ(game->feverCount, 0);
    seconds(15.0);
    EXPECT_TRUE(game->feverTimeUp);
    for (zb::Sprite* pip : game->feverPips) EXPECT_FALSE(pip->visible());
    fakeChain(game, 5, 2);
    t.director->events().touchesEnded({zbtest::touchAt(1, 1)});
    EXPECT_TRUE(game->feverEnding);
    seconds(2 * 0.1 + 1.0 + 0.1);
    EXPECT_FALSE(game->isFever);
    EXPECT_FALSE(game->feverEnding);
    ASSERT_EQ(PlayLog::shared().games().back().fevers.size(), 1u);
    EXPECT_GT(PlayLog::shared().games().back().fevers[0].endSec, 0);
}

TEST_F(Game, StrayTouchesAreHarmless) {
    start();
    seconds(8.0);
    auto& ev = t.director->events();
    ev.touchesEnded({zbtest::touchAt(240, 300)});  // a release with no chain
    ev.touchesMoved({zbtest::touchAt(240, 300)});
    ev.touchesBegan({zbtest::touchAt(240, 840)});  // above the pit
    EXPECT_FALSE(game->isChaining);
    int a = 0, b = 0;
    ASSERT_TRUE(findPair(a, b));
    // Two fingers at once: the first that hits a cat starts the chain, the other is ignored.
    const zb::Vec2 pa = worldOf(a);
    ev.touchesBegan({zbtest::touchAt(5, 845, 1), zbtest::touchAt(pa.x, pa.y, 0)});
    EXPECT_EQ(game->chainTags, std::vector<int>{a});
    ev.touchesBegan({zbtest::touchAt(pa.x, pa.y, 2)});  // a second chain is refused
    EXPECT_EQ(game->chainTags.size(), 1u);
    ev.touchesEnded({zbtest::touchAt(pa.x, pa.y)});
    // The released cat is being cleared: touching it starts nothing.
    ev.touchesBegan({zbtest::touchAt(pa.x, pa.y)});
    EXPECT_FALSE(game->isChaining);
}

TEST_F(Game, BackgroundDuringPlayOpensThePauseAndIsCountedOnce) {
    start();
    seconds(10.0);
    const double before = game->playElapsed();
    zabolin::enterBackgroundSequence(*t.director);
    EXPECT_TRUE(game->isPaused);
    t.clock.advance(30.0);  // away
    zabolin::enterForegroundSequence(*t.director);
    EXPECT_TRUE(game->isPaused);  // the window stays until the player resumes
    seconds(2.0);
    game->tapBackGame(nullptr);
    EXPECT_NEAR(game->playElapsed(), before, 0.05);
    EXPECT_FALSE(ci->m_isPaused);
}

TEST_F(Game, BackgroundBeforeGoOrInTheCutInLeavesNoPauseBehind) {
    start();
    seconds(1.0);  // ready/go: no window may open
    zabolin::enterBackgroundSequence(*t.director);
    t.clock.advance(5.0);
    zabolin::enterForegroundSequence(*t.director);
    EXPECT_FALSE(game->isPaused);
    EXPECT_FALSE(ci->m_isPaused);
    seconds(3.0);
    ASSERT_TRUE(game->gameStarted);
    seconds(3.0);
    // Between the tenth hit's release and the fever's start: the trip away is not charged.
    game->feverCount = 9;
    fakeChain(game, 1, 3);
    t.director->events().touchesEnded({zbtest::touchAt(1, 1)});
    const double before = game->playElapsed();
    zabolin::enterBackgroundSequence(*t.director);
    t.clock.advance(20.0);
    zabolin::enterForegroundSequence(*t.director);
    EXPECT_FALSE(ci->m_isPaused);
    seconds(4.0);  // the follow-up, the cut-in and the fever start
    EXPECT_FALSE(game->feverCutIn);
    EXPECT_LT(game->playElapsed() - before, 4.0);
    // The pause works again afterwards.
    game->tapStop(nullptr);
    EXPECT_TRUE(game->isPaused);
}

TEST_F(Game, BackToTitleFromThePauseIsOneActionOnly) {
    start();
    seconds(10.0);
    game->tapStop(nullptr);
    t.audio.effects.clear();
    game->tapBackStage(nullptr);
    game->tapBackStage(nullptr);
    game->tapBackGame(nullptr);
    EXPECT_EQ(t.audio.effects.size(), 1u);
    EXPECT_EQ(ci->m_sceneNo, kSceneTitle);
    EXPECT_TRUE(game->isPaused);
}

TEST_F(Game, ARefillThatTakesAFrozenCatAwayLeavesItsClearingHarmless) {
    int a = 0, b = 0;
    drawPair(a, b);
    if (HasFatalFailure()) return;
    touch(2, b);
    // Both cats are frozen and waiting for their effects; push one out of the pit.
    zb::Node* frozen = game->getChildByTag(b - 200);
    ASSERT_NE(frozen, nullptr);
    frozen->setPosition(-50, 5);
    seconds(2.0);  // the refill check removes it, then its clearing calls run on
    EXPECT_EQ(game->getChildByTag(b - 200), nullptr);
    EXPECT_NE(game->catByTag(b), nullptr);  // and its slot was refilled
}

// A chained cat that falls out of the pit leaves its slot empty until the chain ends: no new cat
// under the same tag is adopted by the chain, frozen in mid-air and cleared.
TEST_F(Game, AChainedCatPushedOutOfThePitIsNotReplacedUntilTheChainEnds) {
    int a = 0, b = 0;
    drawPair(a, b);
    if (HasFatalFailure()) return;
    game->catByTag(b)->setPosition(-50, 5);
    seconds(1.1);  // two refill checks
    EXPECT_EQ(game->catByTag(b), nullptr);
    EXPECT_EQ(game->chainTags, (std::vector<int>{a, b}));
    const int32_t before = game->score;
    t.director->events().touchesEnded({zbtest::touchAt(1, 1)});
    EXPECT_EQ(game->score - before, 600);
    seconds(0.6);
    ASSERT_NE(game->catByTag(b), nullptr) << "the slot is refilled once the chain has ended";
    EXPECT_GT(game->catByTag(b)->position().y, 300) << "a fresh cat at a spawn point";
}

TEST_F(Game, ACancelledTouchDropsTheChainWithoutClearingIt) {
    start();
    seconds(6.0);
    ASSERT_TRUE(game->inBattle);
    game->feverCount = 9;
    fakeChain(game, 1, 4);  // a release would be the tenth bonus hit
    const int32_t before = game->score;
    t.director->events().touchesCancelled({zbtest::touchAt(1, 1)});
    EXPECT_FALSE(game->isChaining);
    EXPECT_EQ(game->score, before);
    EXPECT_EQ(game->feverCount, 9);
    EXPECT_FALSE(game->feverCutIn);
    for (int i = 0; i < rules::kSlotCount; ++i)
        EXPECT_EQ(game->getChildByTag(rules::kClearingTagBase + i), nullptr) << "nothing cleared";
}

TEST_F(Game, MusicStaysPausedBehindThePauseWindowAfterAReturn) {
    start();
    seconds(10.0);
    zabolin::enterBackgroundSequence(*t.director);
    ASSERT_TRUE(game->isPaused);
    t.audio.log.clear();
    zabolin::enterForegroundSequence(*t.director);
    EXPECT_TRUE(t.audio.paused);
    EXPECT_EQ(std::count(t.audio.log.begin(), t.audio.log.end(), "resumeMusic"), 0);
    game->tapBackGame(nullptr);
    EXPECT_FALSE(t.audio.paused);
}

// Every picture a game can show is decoded while the scene is built: none mid-play, in a chain
// drawn and let go, at the pause window, the fever, the time-up or the cover of the way out.
TEST_F(Game, NoPictureIsDecodedMidPlay) {
    int a = 0, b = 0;
    start();
    const size_t before = t.director->textures().decodes();
    seconds(8.0);
    ASSERT_TRUE(game->inBattle);
    ASSERT_TRUE(findPair(a, b));
    touch(0, a);
    touch(1, b);
    touch(2, b);
    seconds(0.5);
    game->tapStop(nullptr);
    game->tapBackGame(nullptr);
    game->feverCount = 9;
    fakeChain(game, 1, 3);
    t.director->events().touchesEnded({zbtest::touchAt(1, 1)});
    seconds(4.0);  // the follow-up, the cut-in and the fever's scenery
    ASSERT_TRUE(game->isFever);
    ci->m_playStartSec -= 120;  // the clock runs out
    seconds(3.5);               // the game-over banner and the cover
    EXPECT_EQ(t.director->textures().decodes(), before);
}

// ---- how play looks: the start's signs, the chain, the clearing, the pause -------------------

std::vector<zb::Node*> named(const zb::Node* layer, const std::string& name) {
    std::vector<zb::Node*> found;
    for (const auto& c : layer->children())
        if (c->name() == name) found.push_back(c.get());
    return found;
}

zb::Sprite* sign(const zb::Node* layer, const std::string& picture) {
    for (const auto& c : layer->children())
        if (auto* s = dynamic_cast<zb::Sprite*>(c.get()); s && s->textureName() == picture)
            return s;
    return nullptr;
}

// READY? and GO! come and go at the moments the start always had; each is solid while it is up.
TEST_F(Game, ReadyAndGoKeepTheirMomentsAndAreSolidWhileUp) {
    start();
    seconds(1.4);
    zb::Sprite* ready = sign(game, "back/ready1.png");
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->opacity(), 255);
    EXPECT_NEAR(ready->scale(), 1.0f, 0.01f);
    seconds(1.0);  // 2.4 s
    EXPECT_EQ(sign(game, "back/ready1.png"), nullptr);
    zb::Sprite* go = sign(game, "back/go1.png");
    ASSERT_NE(go, nullptr);
    seconds(0.4);  // 2.8 s
    EXPECT_EQ(go->opacity(), 255);
    EXPECT_GE(go->scale(), 1.0f);
    EXPECT_FALSE(game->gameStarted);
    seconds(1.1);  // 3.9 s
    EXPECT_EQ(sign(game, "back/go1.png"), nullptr);
    EXPECT_TRUE(game->gameStarted);
}

// The chained cats are brightened (a picture laid over each) and the bubble by the head counts
// them; backing up takes both back; letting go leaves neither on the cats.
TEST_F(Game, ChainedCatsAreBrightenedAndCounted) {
    int a = 0, b = 0;
    drawPair(a, b);
    if (HasFatalFailure()) return;
    auto litOf = [](zb::Node* cat) -> zb::Sprite* {
        for (const auto& c : cat->children())
            if (c->name() == PitLayer::kLitName) return dynamic_cast<zb::Sprite*>(c.get());
        return nullptr;
    };
    const int kind = game->nekoKinds[rules::slotOf(a)];
    for (int tag : {a, b}) {
        zb::Sprite* lit = litOf(game->catByTag(tag));
        ASSERT_NE(lit, nullptr) << tag;
        EXPECT_EQ(lit->textureName(), "back/Neko/LNeko" + std::to_string(kind) + ".png");
    }
    std::vector<zb::Node*> bubble = named(game, PitLayer::kBubbleName);
    ASSERT_EQ(bubble.size(), 1u);
    EXPECT_TRUE(bubble[0]->visible());
    ASSERT_EQ(bubble[0]->children().size(), 1u);
    EXPECT_EQ(dynamic_cast<zb::Label*>(bubble[0]->children()[0].get())->string(), "2");
    const zb::Vec2 head = game->catByTag(b)->position();
    t.frames(1);
    EXPECT_GT(bubble[0]->position().y, head.y - 10) << "beside the head";
    touch(1, a);  // back up: one cat is no chain
    EXPECT_EQ(litOf(game->catByTag(b)), nullptr);
    EXPECT_FALSE(bubble[0]->visible());
    touch(1, b);
    touch(2, b);
    EXPECT_TRUE(named(game, PitLayer::kBubbleName).empty());
    for (int tag : {a, b}) {
        zb::Node* frozen = game->getChildByTag(tag - 200);
        ASSERT_NE(frozen, nullptr);
        EXPECT_EQ(frozen->opacity(), 150);
        EXPECT_TRUE(frozen->children().empty());
    }
}

// A pop-up is white, rises, stays solid for most of its life and is gone by 0.8 s.
TEST_F(Game, PopUpsAreWhiteRiseAndGoWithinEightTenths) {
    int a = 0, b = 0;
    drawPair(a, b);
    if (HasFatalFailure()) return;
    touch(2, b);
    std::vector<zb::Node*> pops = named(game, PitLayer::kPopupName);
    ASSERT_EQ(pops.size(), 1u);
    auto* label = dynamic_cast<zb::Label*>(pops[0]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->string(), "+600");
    EXPECT_EQ(label->textColor().r, 255);
    EXPECT_EQ(label->textColor().b, 255);
    const float y0 = label->position().y;
    seconds(0.5);
    ASSERT_EQ(named(game, PitLayer::kPopupName).size(), 1u);
    EXPECT_EQ(label->opacity(), 255);
    EXPECT_GT(label->position().y, y0 + 20);
    t.frames(19);  // 0.82 s
    EXPECT_TRUE(named(game, PitLayer::kPopupName).empty());
}

// The clearing's passing nodes all go: after a release the layer is back to what it held.
TEST_F(Game, AClearingLeavesNoNodeBehind) {
    start();
    seconds(8.0);
    const size_t held = game->children().size();
    int a = 0, b = 0;
    ASSERT_TRUE(findPair(a, b));
    touch(0, a);
    touch(1, b);
    touch(2, b);
    t.frames(2);
    EXPECT_GT(named(game, PitLayer::kPassingName).size(), 2u) << "the first cat bursts";
    seconds(2.0);  // the bursts, the removal, the refill
    EXPECT_TRUE(named(game, PitLayer::kPassingName).empty());
    EXPECT_TRUE(named(game, PitLayer::kPopupName).empty());
    EXPECT_EQ(game->children().size(), held);
}

// With a still screen asked for, a cleared cat still pops but throws no puffs or twinkles and
// plays no starry burst.
TEST_F(Game, AStillScreenClearsWithoutFlyingBits) {
    auto animations = [this] {
        int n = 0;
        for (const auto& c : game->children()) n += dynamic_cast<zb::Armature*>(c.get()) != nullptr;
        return n;
    };
    for (int reduced : {0, 1}) {
        t.settings.setInt(keys::kReducedMotion, reduced);
        start();
        seconds(8.0);
        int a = 0, b = 0;
        ASSERT_TRUE(findPair(a, b));
        const int kind = game->nekoKinds[a - rules::kCatTagBase];
        const int held = animations();
        touch(0, a);
        touch(1, b);
        touch(2, b);
        t.frames(2);
        EXPECT_EQ(animations() > held, reduced == 0) << "reduced " << reduced;
        int flying = 0, popping = 0;
        for (zb::Node* n : named(game, PitLayer::kPassingName)) {
            auto* sprite = dynamic_cast<zb::Sprite*>(n);
            const std::string picture = sprite ? sprite->textureName() : "";
            flying += picture.rfind("back/Pop/", 0) == 0;
            popping += picture == "back/Neko/LNeko" + std::to_string(kind) + ".png";
        }
        EXPECT_EQ(flying > 0, reduced == 0) << "reduced " << reduced << ": " << flying;
        EXPECT_EQ(popping, 1) << "reduced " << reduced;
    }
    t.settings.setInt(keys::kReducedMotion, 0);
}

// Through a fever the meter's pips flash; on a still screen they stay lit, the flash's colour.
TEST_F(Game, AStillScreenLightsTheFeverMeterSteadily) {
    for (int reduced : {0, 1}) {
        t.settings.setInt(keys::kReducedMotion, reduced);
        start();
        seconds(3.9);
        ASSERT_TRUE(game->gameStarted);
        game->isFever = game->feverCutIn = true;  // as the tenth bonus hit leaves them
        game->goFever();
        seconds(2.0);  // the cut-in is over: the fever runs
        ASSERT_TRUE(game->isFever);
        ASSERT_FALSE(game->feverCutIn);
        std::set<std::tuple<int, int, int>> shades;
        for (int frame = 0; frame < 60; ++frame) {
            t.frames(1);
            const zb::Color3 c = game->feverPips[0]->color();
            shades.insert({c.r, c.g, c.b});
        }
        if (reduced) {
            EXPECT_EQ(shades, (std::set<std::tuple<int, int, int>>{{255, 0, 0}}));
        } else {
            EXPECT_GT(shades.size(), 2u);
        }
    }
    t.settings.setInt(keys::kReducedMotion, 0);
}

// The pause window sits on a dimmed pit: a scrim between the pit's nodes and the window, and the
// pop-ups hidden while it is open; closing it takes the scrim away and shows them again.
TEST_F(Game, PauseDimsThePitAndHidesThePopUps) {
    int a = 0, b = 0;
    drawPair(a, b);
    if (HasFatalFailure()) return;
    touch(2, b);
    t.frames(3);
    ASSERT_EQ(named(game, PitLayer::kPopupName).size(), 1u);
    game->tapStop(nullptr);
    ASSERT_TRUE(game->isPaused);
    ASSERT_NE(game->pauseScrim, nullptr);
    ASSERT_NE(game->pauseWindow, nullptr);
    EXPECT_TRUE(zbtest::dimsBehind(*game, game->pauseScrim,
                                   {game->pauseWindow, game->resumeMenu, game->titleMenu}));
    for (const auto& c : game->children()) {
        if (c->name() == PitLayer::kPopupName || c->name() == PitLayer::kPassingName) {
            EXPECT_FALSE(c->visible());
        }
    }
    seconds(2.0);
    game->tapBackGame(nullptr);
    EXPECT_EQ(game->pauseScrim, nullptr);
    for (const auto& c : game->children()) EXPECT_NE(c->zOrder(), 24) << "the scrim has gone";
    const std::vector<zb::Node*> pops = named(game, PitLayer::kPopupName);
    ASSERT_EQ(pops.size(), 1u);
    EXPECT_TRUE(pops[0]->visible());
}

// ---- what the player can see: the cats a touch takes, the pop-ups -------------------------

// Only cats whose centre is below the counter's edge can be taken or marked: a touch on a cat
// behind the wood finds nothing, and a chain does not reach through one.
TEST_F(Game, CatsBehindTheCounterCannotBeTakenNorMarked) {
    start();
    seconds(8.0);
    int a = 0, b = 0;
    ASSERT_TRUE(findPair(a, b));
    zb::Sprite* hidden = game->catByTag(b);
    const float line = game->sightLine();
    EXPECT_LT(line, game->visibleSize.height);
    hidden->setPosition(hidden->position().x, line + 60);  // clear of every box in sight
    EXPECT_FALSE(game->inSight(hidden));
    touch(0, b);
    EXPECT_FALSE(game->isChaining) << "a cat behind the counter";
    hidden->setPosition(hidden->position().x, line - 1);  // its centre just in sight
    EXPECT_TRUE(game->inSight(hidden));
    touch(0, b);
    ASSERT_TRUE(game->isChaining);
    t.director->events().touchesCancelled({zbtest::touchAt(1, 1)});
    ASSERT_FALSE(game->isChaining);
    // b within reach of a but behind the wood is not marked from a; just in sight, it is.
    zb::Sprite* ca = game->catByTag(a);
    ca->setPosition(ca->position().x, line - 40);
    for (float y : {line + 40, line - 1}) {
        hidden->setPosition(ca->position().x + 20, y);
        game->markedTags.clear();
        game->startTag = a;
        game->chainNekoChk();
        EXPECT_EQ(std::count(game->markedTags.begin(), game->markedTags.end(), b), y < line ? 1 : 0)
            << y - line;
    }
}

// The score pop-up of a chain at the very left edge, and the time pop-up under the meters,
// stay whole on screen all their lives, at the smallest screen too.
TEST_F(Game, PopUpsStayWholeOnScreenUnderTheMeters) {
    for (int height : {640, 1040}) {
        start(height);
        seconds(8.0);
        fakeChain(game, 0, 7);  // seven cats: a score and a time pop-up
        zb::Sprite* first = game->catByTag(game->chainTags.front());
        first->setPosition(4, first->position().y);
        t.director->events().touchesEnded({zbtest::touchAt(1, 1)});
        const zb::Sprite* scoreFrame = sign(game, "back/Sback1.png");
        ASSERT_NE(scoreFrame, nullptr);
        const float ceiling = scoreFrame->boundingBox().origin.y;
        ASSERT_EQ(named(game, PitLayer::kPopupName).size(), 2u);
        for (int f = 0; f < 45; ++f) {
            for (zb::Node* pop : named(game, PitLayer::kPopupName)) {
                const zb::Rect box = pop->boundingBox();
                EXPECT_GE(box.origin.x, 0) << height << " frame " << f;
                EXPECT_LE(box.origin.x + box.size.width, 480) << height << " frame " << f;
                EXPECT_LE(box.origin.y + box.size.height, ceiling) << height << " frame " << f;
            }
            t.frames(1);
        }
    }
}

// Time-up freezes what is in flight where it is: the pop-ups stay on screen, still, under the
// game-over banner, and the clearings not yet begun do not begin.
TEST_F(Game, TimeUpPausesPopUpsAndEffectsInFlight) {
    start();
    seconds(8.0);
    fakeChain(game, 1, 6);
    t.director->events().touchesEnded({zbtest::touchAt(1, 1)});
    t.frames(10);  // the first two cats have burst, four wait their turn
    ci->m_playStartSec -= 120;
    t.frames(1);
    ASSERT_TRUE(game->isGameOver);
    const std::vector<zb::Node*> pops = named(game, PitLayer::kPopupName);
    ASSERT_EQ(pops.size(), 1u);
    const zb::Vec2 at = pops[0]->position();
    const uint8_t opacity = pops[0]->opacity();
    const size_t passing = named(game, PitLayer::kPassingName).size();
    ASSERT_GT(passing, 0u);
    seconds(2.0);  // the banner is down
    ASSERT_EQ(named(game, PitLayer::kPopupName).size(), 1u);
    EXPECT_TRUE(pops[0]->visible());
    EXPECT_EQ(pops[0]->position(), at);
    EXPECT_EQ(pops[0]->opacity(), opacity);
    EXPECT_EQ(named(game, PitLayer::kPassingName).size(), passing);
    for (zb::Node* n : named(game, PitLayer::kPassingName)) EXPECT_TRUE(n->visible());
}

// The captions of the score plaque and the time meter, and the pause window's heading, are
// pictures in the player's language.
TEST_F(Game, TheDisplaysSpeakThePlayersLanguage) {
    for (int notJapanese : {0, 1}) {
        t.host.lang = notJapanese ? "en" : "ja";
        start();
        const std::string own = std::to_string(notJapanese), other = std::to_string(1 - notJapanese);
        EXPECT_NE(sign(game, "back/Sback" + own + ".png"), nullptr) << notJapanese;
        EXPECT_NE(sign(game, "back/metor/NTback" + own + ".png"), nullptr) << notJapanese;
        EXPECT_EQ(sign(game, "back/Sback" + other + ".png"), nullptr) << notJapanese;
        EXPECT_EQ(sign(game, "back/metor/NTback" + other + ".png"), nullptr) << notJapanese;
        seconds(3.9);
        game->tapStop(nullptr);
        EXPECT_NE(sign(game, "button/Window" + own + ".png"), nullptr) << notJapanese;
    }
    t.host.lang = "en";
}

// The big words of a game (READY?, GO!, FEVER!, TIME UP!) are pictures in the player's language,
// standing whole on the screen over the pit, under the big cats' shelf, on short and tall screens.
TEST_F(Game, TheBigWordsSpeakThePlayersLanguage) {
    for (int height : {640, 1040}) {
        for (int notJapanese : {0, 1}) {
            t.host.lang = notJapanese ? "en" : "ja";
            const std::string own = std::to_string(notJapanese);
            const std::string at = std::to_string(height) + " " + own + ": ";
            auto shown = [&](const std::string& picture) {
                const zb::Sprite* s = sign(game, picture);
                EXPECT_NE(s, nullptr) << at << picture;
                if (!s) return;
                const zb::Rect box = s->boundingBox();
                EXPECT_GE(box.minX(), 0.0f) << at << picture;
                EXPECT_LE(box.maxX(), 480.0f) << at << picture;
                EXPECT_GE(box.minY(), 0.0f) << at << picture;
                EXPECT_LE(box.maxY(), game->fieldTopSprite->boundingBox().minY()) << at << picture;
            };
            start(height);
            seconds(1.4);
            shown("back/ready" + own + ".png");
            seconds(1.4);
            shown("back/go" + own + ".png");
            seconds(1.1);
            ASSERT_TRUE(game->gameStarted);
            game->goFever();
            seconds(0.6);
            shown("back/Fiver" + own + ".png");
            start(height);  // a game of its own, the clock untouched by the fever
            seconds(3.9);
            ci->m_playStartSec -= 120;  // the clock runs out at the next frame
            seconds(2.9);               // the sign has dropped in, before the hand-over
            ASSERT_TRUE(game->isGameOver);
            shown("back/Gameover" + own + ".png");
        }
    }
    t.host.lang = "en";
}

// A bonus hit shows its word over the struck big cat as it strikes, in the player's language.
TEST_F(Game, ABonusHitShowsItsWordAtTheStrike) {
    for (int notJapanese : {1, 0}) {
        t.host.lang = notJapanese ? "en" : "ja";
        start();
        seconds(6.0);
        ASSERT_TRUE(game->inBattle);
        fakeChain(game, 3, 3);
        t.director->events().touchesEnded({zbtest::touchAt(1, 1)});
        const std::string word = notJapanese ? "BONUS!" : "ボーナス！";
        auto shown = [&] {
            for (zb::Node* n : named(game, PitLayer::kPopupName))
                if (auto* l = dynamic_cast<zb::Label*>(n); l && l->string() == word) return l;
            return static_cast<zb::Label*>(nullptr);
        };
        EXPECT_EQ(shown(), nullptr) << "not before the strike";
        seconds(0.55);  // the cats have flown into the big cat
        zb::Label* label = shown();
        ASSERT_NE(label, nullptr) << notJapanese;
        EXPECT_GT(label->contentSize().width, 40) << "its letters are there";
        EXPECT_EQ(label->fontFile(), notJapanese ? kDisplayFont : kDisplayFontJa);
        const zb::Rect box = label->boundingBox();
        EXPECT_LE(box.origin.x + box.size.width, 480) << "kind 3 sits at the right edge";
        EXPECT_NEAR(label->position().x, game->bigCats[3]->position().x, 40);
        EXPECT_GT(label->position().y, game->bigCats[3]->position().y);
        seconds(1.0);
        EXPECT_EQ(shown(), nullptr) << "it goes like a pop-up";
    }
    t.host.lang = "en";
}

}  // namespace
