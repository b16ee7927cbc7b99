// The game's sound rules against the recording player: what each scene's music start, the
// in-play music changes, the title's sound button and the new-record fanfare do to the player,
// with sound on and off.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/common_item.h"
#include "app/settings_keys.h"
#include "app/sound.h"
#include "engine/scene.h"
#include "support/test_director.h"

namespace {

using zabolin::CommonItem;
using Log = std::vector<std::string>;

// What the player is doing before the call. Playing and Paused both begin with the game's first
// tune.
enum class Before { Silence, Playing, Paused };
// Outside the values the switch is stored as, 0 for on and 1 for off, so "nothing stored" cannot
// be mistaken for "on".
constexpr int kNotStored = -1;

// A row is a starting state, one call and its outcome. The log must match the player's record
// entry by entry, in order. Rows that leave out storedFlag demand that the call stores no switch;
// only the two sound button rows give it.
struct Rule {
    const char* name;
    int soundOff;
    Before music;
    std::function<void(zbtest::TestDirector&)> call;
    Log log;
    bool playingAfter;
    int storedFlag = kNotStored;
};

// 0.5 s on the 1/60 s clock is 30 frames: nothing may sound in the first 29.
void newRecordThenFrames(zbtest::TestDirector& t) {
    auto scene = zb::Scene::create();
    t.run(scene);
    zabolin::scheduleNewRecordSound(*scene);
    t.frames(29);
    // The marker goes into the same log as the player's calls, so a sound that comes too early
    // stands before it and fails the comparison.
    t.audio.log.push_back("-- 29 frames");
    // Long enough for a repeating half-second timer to sound at frames 30 and 60 of the 89, so a
    // single entry after the marker proves it fires once.
    t.frames(60);
}

void newRecordOnALeftScene(zbtest::TestDirector& t) {
    auto scene = zb::Scene::create();
    t.run(scene);
    zabolin::scheduleNewRecordSound(*scene);
    t.run(zb::Scene::create());
    // Another scene is running by now; dropping the pointer held here too lets the first one be
    // destroyed before its sound is due.
    scene.reset();
    t.frames(60);
}

const Log kTitleStart = {"musicVolume 1", "preloadMusic sound/m_title.ogg",
                         "playMusic sound/m_title.ogg loop", "effectsVolume 1",
                         "preloadEffect sound/button1.ogg"};
// The tail of kTitleStart without its three music entries: what is left to do when the title finds
// music playing, and what the ranking prepares.
const Log kTitleClickOnly = {"effectsVolume 1", "preloadEffect sound/button1.ogg"};

Log tutorialStart() {
    Log l = {"musicVolume 1",
             "preloadMusic sound/Tuto.ogg",
             "playMusic sound/Tuto.ogg loop",
             "effectsVolume 1",
             "preloadEffect sound/droptap.ogg",
             "preloadEffect sound/bikkuri.ogg",
             "preloadEffect sound/nezumi.ogg",
             "preloadEffect sound/bashi.ogg",
             "preloadEffect sound/nya.ogg"};
    // Ten entries, del1_1 to del1_5 and then del2_1 to del2_5; the order counts in the comparison.
    for (int set = 1; set <= 2; ++set)
        for (int n = 1; n <= 5; ++n)
            l.push_back("preloadEffect sound/del" + std::to_string(set) + "_" + std::to_string(n) +
                        ".ogg");
    return l;
}

// Both in-play tunes are preloaded but only Game1 is started; Game2 waits for
// switchGameMusic(true). With ten named effects and the ten del ones the log comes to 25 entries.
Log gameStart() {
    Log l = {"musicVolume 1", "preloadMusic sound/Game1.ogg", "preloadMusic sound/Game2.ogg",
             "playMusic sound/Game1.ogg loop", "effectsVolume 1"};
    for (const char* fx : {"button1", "droptap", "bikkuri", "nezumi", "bashi", "nya", "end1",
                           "end2", "kiran", "cutin"})
        l.push_back(std::string("preloadEffect sound/") + fx + ".ogg");
    for (int set = 1; set <= 2; ++set)
        for (int n = 1; n <= 5; ++n)
            l.push_back("preloadEffect sound/del" + std::to_string(set) + "_" + std::to_string(n) +
                        ".ogg");
    return l;
}

// Rows with sound off start in silence and, the sound button apart, expect no player call. Paused
// music counts as not playing for the title: over a playing tune it only prepares the click, over
// a paused one it starts its own music. Sound turned on at the button starts that music at volume
// 0.7, not 1.
std::vector<Rule> rules() {
    using zbtest::TestDirector;
    // Fits a plain function without arguments to Rule::call, which takes the test director.
    auto fn = [](void (*f)()) { return [f](TestDirector&) { f(); }; };
    // One rule a row.
    // clang-format off
    return {
        {"title starts its music", 0, Before::Silence, fn(zabolin::startTitleMusic), kTitleStart,
         true},
        {"title keeps music coming from ranking", 0, Before::Playing, fn(zabolin::startTitleMusic),
         kTitleClickOnly, true},
        {"title after a paused game starts its own", 0, Before::Paused,
         fn(zabolin::startTitleMusic), kTitleStart, true},
        {"title silent", 1, Before::Silence, fn(zabolin::startTitleMusic), {}, false},
        {"tutorial", 0, Before::Silence, fn(zabolin::startTutorialMusic), tutorialStart(), true},
        {"tutorial silent", 1, Before::Silence, fn(zabolin::startTutorialMusic), {}, false},
        {"game", 0, Before::Silence, fn(zabolin::startGameMusic), gameStart(), true},
        {"game silent", 1, Before::Silence, fn(zabolin::startGameMusic), {}, false},
        {"result",
         0,
         Before::Playing,
         fn(zabolin::startResultMusic),
         {"musicVolume 1", "preloadMusic sound/m_result.ogg", "playMusic sound/m_result.ogg loop",
          "effectsVolume 0.7", "preloadEffect sound/button1.ogg",
          "preloadEffect sound/newRecord.ogg"},
         true},
        {"result silent", 1, Before::Silence, fn(zabolin::startResultMusic), {}, false},
        {"ranking leaves the music", 0, Before::Playing, fn(zabolin::prepareRankingSounds),
         kTitleClickOnly, true},
        {"ranking silent", 1, Before::Silence, fn(zabolin::prepareRankingSounds), {}, false},
        {"fever begins",
         0,
         Before::Playing,
         [](TestDirector&) { zabolin::switchGameMusic(true); },
         {"stopMusic", "playMusic sound/Game2.ogg loop"},
         true},
        {"fever ends",
         0,
         Before::Playing,
         [](TestDirector&) { zabolin::switchGameMusic(false); },
         {"stopMusic", "playMusic sound/Game1.ogg loop"},
         true},
        {"fever silent",
         1,
         Before::Silence,
         [](TestDirector&) { zabolin::switchGameMusic(true); },
         {},
         false},
        {"time up",
         0,
         Before::Playing,
         fn(zabolin::playTimeUpSound),
         {"stopMusic", "playEffect sound/end1.ogg"},
         false},
        {"time up silent", 1, Before::Silence, fn(zabolin::playTimeUpSound), {}, false},
        {"pause window opens",
         0,
         Before::Playing,
         fn(zabolin::pauseMusicIfSoundOn),
         {"pauseMusic"},
         false},
        {"play resumes",
         0,
         Before::Paused,
         fn(zabolin::resumeMusicIfSoundOn),
         {"resumeMusic"},
         true},
        {"pause silent", 1, Before::Silence, fn(zabolin::pauseMusicIfSoundOn), {}, false},
        {"resume silent", 1, Before::Silence, fn(zabolin::resumeMusicIfSoundOn), {}, false},
        {"button click",
         0,
         Before::Silence,
         [](TestDirector&) { zabolin::soundPlay(zabolin::kButtonSound); },
         {"playEffect sound/button1.ogg"},
         false},
        {"button click silent",
         1,
         Before::Silence,
         [](TestDirector&) { zabolin::soundPlay(zabolin::kButtonSound); },
         {},
         false},
        {"start button stops the music",
         0,
         Before::Playing,
         fn(zabolin::stopMusicIfSoundOn),
         {"stopMusic"},
         false},
        {"sound button: off",
         0,
         Before::Playing,
         [](TestDirector&) { zabolin::toggleSound(); },
         {"shutdown"},
         false,
         1},
        {"sound button: on",
         1,
         Before::Silence,
         [](TestDirector&) { zabolin::toggleSound(); },
         {"musicVolume 0.7", "preloadMusic sound/m_title.ogg", "playMusic sound/m_title.ogg loop",
          "effectsVolume 1", "preloadEffect sound/button1.ogg", "playEffect sound/button1.ogg"},
         true,
         0},
        {"new record after half a second, once",
         0,
         Before::Playing,
         newRecordThenFrames,
         {"-- 29 frames", "playEffect sound/newRecord.ogg"},
         true},
        {"new record silent", 1, Before::Silence, newRecordThenFrames, {"-- 29 frames"}, false},
        {"new record dies with its scene", 0, Before::Playing, newRecordOnALeftScene, {}, true},
    };
    // clang-format on
}

TEST(SoundRules, EachCallDoesWhatTheSwitchAllows) {
    for (const Rule& r : rules()) {
        // A new director for each row brings an empty settings store, so one row's stored flag
        // cannot reach the next. CommonItem outlives it, hence the switch is set again for each
        // row.
        zbtest::TestDirector t;
        CommonItem::sharedCommonItem()->m_soundOff = r.soundOff;
        // The music is put in place on the player itself, not through the game's sound functions,
        // and a paused row plays first so that there is something to pause.
        if (r.music != Before::Silence) t.audio.playMusic("sound/Game1.ogg", true);
        if (r.music == Before::Paused) t.audio.pauseMusic();
        t.audio.log.clear();

        r.call(t);

        EXPECT_EQ(t.audio.log, r.log) << r.name;
        EXPECT_EQ(t.audio.isMusicPlaying(), r.playingAfter) << r.name;
        // The flag's presence is asked first because a stored 0 is a real answer: the row that
        // turns sound on expects it.
        const int stored = t.settings.has(zabolin::keys::kSoundFlag)
                               ? t.settings.getInt(zabolin::keys::kSoundFlag)
                               : kNotStored;
        EXPECT_EQ(stored, r.storedFlag) << r.name;
        if (r.storedFlag != kNotStored) {
            EXPECT_EQ(CommonItem::sharedCommonItem()->m_soundOff, r.storedFlag) << r.name;
        }
    }
    // The switch is shared by the process, so a value left by the table would carry over into
    // later tests.
    CommonItem::sharedCommonItem()->m_soundOff = 0;
}

TEST(SoundRules, TheSwitchSurvivesARestart) {
    zbtest::TestDirector t;
    CommonItem* ci = CommonItem::sharedCommonItem();
    ci->m_soundOff = 0;
    zabolin::toggleSound();
    ci->m_soundOff = 0;  // a new process starts with the default
    // With the switch in memory back at 0, the 1 expected below can only have come from the
    // settings store.
    zabolin::loadSoundSwitch();
    EXPECT_EQ(ci->m_soundOff, 1);
    EXPECT_EQ(zabolin::soundButtonPicture(), ci->localized(zabolin::kSoundOffPicture));
    // Turning sound off has already written to the log, so it is emptied to show that
    // startTitleMusic adds nothing.
    t.audio.log.clear();
    zabolin::startTitleMusic();
    EXPECT_TRUE(t.audio.log.empty());
    ci->m_soundOff = 0;
}

}  // namespace
