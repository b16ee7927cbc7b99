// Going to the background and back: event order, the clocks, and the music.
#include <gtest/gtest.h>

#include "app/common_item.h"
#include "app/game_app.h"
#include "engine/scene.h"
#include "support/test_director.h"

namespace {
using zabolin::CommonItem;

// The CommonItem is shared and outlives each test, so SetUp puts back the fields these tests read
// or change. The log is emptied after the music starts, which leaves only the calls made by the
// sequences themselves.
struct Lifecycle : ::testing::Test {
    zbtest::TestDirector t;
    CommonItem* ci = CommonItem::sharedCommonItem();
    zb::ScenePtr scene = zb::Scene::create();
    void SetUp() override {
        ci->m_isPaused = false;
        ci->m_soundOff = 0;
        ci->m_playPausedSec = ci->m_feverPausedSec = 0;
        ci->m_backgroundMarked = false;
        t.run(scene);
        t.audio.playMusic("sound/Game1.ogg", true);
        t.audio.log.clear();
    }
    // The clock moves only between the two sequences, so the seconds passed in are exactly the
    // time spent away.
    void away(double seconds) {
        zabolin::enterBackgroundSequence(*t.director);
        t.clock.advance(seconds);
        zabolin::enterForegroundSequence(*t.director);
    }
};

TEST_F(Lifecycle, BackgroundTimeComesOffBothClocks) {
    away(12.5);
    EXPECT_DOUBLE_EQ(ci->m_playPausedSec, 12.5);
    EXPECT_DOUBLE_EQ(ci->m_feverPausedSec, 12.5);
    EXPECT_EQ(t.audio.log, (std::vector<std::string>{"pauseMusic", "resumeMusic"}));
    EXPECT_TRUE(t.director->isAnimating());
}

// Each listener notes the loop's state at the moment it is called. The loop must therefore be
// stopped before the background event goes out, and running again before the foreground one does.
TEST_F(Lifecycle, EventsArePostedAndTheLoopStopsMeanwhile) {
    std::vector<std::string> seen;
    t.director->events().addCustomListener(scene.get(), zabolin::kEventBackground, [&] {
        seen.push_back(t.director->isAnimating() ? "bg-running" : "bg-stopped");
    });
    t.director->events().addCustomListener(scene.get(), zabolin::kEventForeground, [&] {
        seen.push_back(t.director->isAnimating() ? "fg-running" : "fg-stopped");
    });
    away(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"bg-stopped", "fg-running"}));
}

// The listener sets the pause flag while the background sequence is still running, so the 30
// seconds away must be added to neither total.
TEST_F(Lifecycle, APauseOpenedByTheBackgroundEventTakesOverTheAccounting) {
    t.director->events().addCustomListener(scene.get(), zabolin::kEventBackground,
                                           [&] { ci->m_isPaused = true; });
    away(30);
    EXPECT_DOUBLE_EQ(ci->m_playPausedSec, 0);
    EXPECT_DOUBLE_EQ(ci->m_feverPausedSec, 0);
}

TEST_F(Lifecycle, AReturnWithoutARecordedBackgroundAddsNothing) {
    // SetUp cleared m_backgroundMarked, so this time must be ignored; trusted, it would count
    // everything since zero as time away.
    ci->m_backgroundSec = 0;  // a stale mark from long ago
    zabolin::enterForegroundSequence(*t.director);
    EXPECT_DOUBLE_EQ(ci->m_playPausedSec, 0);
    away(4);
    // The first return uses up the mark, so the total stays at 4.
    zabolin::enterForegroundSequence(*t.director);  // a second, unpaired return
    EXPECT_DOUBLE_EQ(ci->m_playPausedSec, 4);
}

TEST_F(Lifecycle, WithSoundOffTheMusicIsLeftAlone) {
    ci->m_soundOff = 1;
    away(2);
    EXPECT_TRUE(t.audio.log.empty());
}

}  // namespace
