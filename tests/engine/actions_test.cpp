// Actions and timers on the fixed 1/60 s clock: each kind of action has its expected value at
// chosen frames, and timers fire on the exact frame.
#include <gtest/gtest.h>

#include <functional>

#include "engine/action.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "support/test_director.h"

namespace {

// Runs actions and timers on a test director that advances 1/60 s a frame, and compares node
// properties or call counts with values worked out by hand. The table rows go through ActionTable:
// setup prepares a fresh node, make builds the action, the director steps the given frames and
// read picks the number to compare. The tests after the table cover what one number can't show:
// the exact frame of a call, removal or stopping from inside a running action, and timers that
// end, unschedule themselves or are paused.
struct ActionCase {
    const char* name;
    std::function<void(zb::Node&)> setup;
    std::function<zb::ActionPtr()> make;
    int frames;
    std::function<float(const zb::Node&)> read;
    float expected;
};

float opacityOf(const zb::Node& n) {
    return n.opacity();
}

class ActionTable : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ActionTable, ValueAtFrame) {
    const ActionCase& c = GetParam();
    zbtest::TestDirector t;
    auto scene = zb::Scene::create();
    t.run(scene);
    auto node = zb::Node::create();
    scene->addChild(node);
    // Setup must come before runAction, so that the action starts from the prepared value, such as
    // scale 0 or position 5.
    if (c.setup) c.setup(*node);
    node->runAction(c.make());
    t.frames(c.frames);
    // Opacity and colour are whole numbers, so an expected 127.5 can read as 127 or 128. The
    // half-way bounce and back-out rows read the scale times 100, which makes the same tolerance
    // 0.006 of scale.
    EXPECT_NEAR(c.read(*node), c.expected, 0.6f) << c.name;
}

// Expected values follow from the frame count: a 0.5 s part lasts 30 frames. The sequence at frame
// 45 is 15 frames into its second fade, half way from 0 to 200, so 100. The endless rotation at
// frame 75 has done two and a half turns of 90, so 225. Bounce out at half time gives 7.5625 *
// (0.5 - 1.5/2.75)^2 + 0.75 = 0.765625. The spawn row adds scale 3 and opacity 0, so both parts
// must have ended.
const ActionCase kCases[] = {
    {"fade out half way", nullptr, [] { return zb::fadeOut(1.0f); }, 30, opacityOf, 127.5f},
    {"fade out at end", nullptr, [] { return zb::fadeOut(1.0f); }, 60, opacityOf, 0},
    {"fade in from 0", [](zb::Node& n) { n.setOpacity(0); }, [] { return zb::fadeIn(0.5f); }, 30,
     opacityOf, 255},
    {"fade to 100", nullptr, [] { return zb::fadeTo(1.0f, 100); }, 60, opacityOf, 100},
    {"scale to 2, half way", nullptr, [] { return zb::scaleTo(1.0f, 2.0f); }, 30,
     [](const zb::Node& n) { return n.scaleX(); }, 1.5f},
    {"scale y only", nullptr, [] { return zb::scaleTo(0.5f, 1.0f, 3.0f); }, 30,
     [](const zb::Node& n) { return n.scaleY(); }, 3.0f},
    {"rotate by 90, half way", nullptr, [] { return zb::rotateBy(0.5f, 90); }, 15,
     [](const zb::Node& n) { return n.rotation(); }, 45},
    {"move to 100", nullptr,
     [] {
         return zb::moveTo(1.0f, {100, 0});
     },
     30, [](const zb::Node& n) { return n.position().x; }, 50},
    {"move by from 5", [](zb::Node& n) { n.setPosition(5, 5); },
     [] {
         // A relative move adds to the start: y goes from 5 to 5 + 20 = 25.
         return zb::moveBy(1.0f, {10, 20});
     },
     60, [](const zb::Node& n) { return n.position().y; }, 25},
    {"tint to black half way", nullptr, [] { return zb::tintTo(1.0f, zb::kBlack); }, 30,
     [](const zb::Node& n) { return static_cast<float>(n.color().g); }, 127.5f},
    {"bounce out half way", [](zb::Node& n) { n.setScale(0); },
     [] { return zb::bounceOut(zb::scaleTo(1.0f, 1.0f)); }, 30,
     [](const zb::Node& n) { return n.scaleX() * 100; }, 76.5625f},
    {"bounce out lands", [](zb::Node& n) { n.setScale(0); },
     [] { return zb::bounceOut(zb::scaleTo(1.0f, 1.0f)); }, 60,
     [](const zb::Node& n) { return n.scaleX(); }, 1.0f},
    {"back out overshoots half way", [](zb::Node& n) { n.setScale(0); },
     [] { return zb::backOut(zb::scaleTo(1.0f, 1.0f)); }, 30,
     [](const zb::Node& n) { return n.scaleX() * 100; }, 108.77f},
    {"back out settles on its end", [](zb::Node& n) { n.setScale(0); },
     [] { return zb::backOut(zb::scaleTo(1.0f, 1.0f)); }, 60,
     [](const zb::Node& n) { return n.scaleX(); }, 1.0f},
    {"ease out is ahead half way", nullptr,
     [] {
         // 87.5 of 100 at half time is 1 - 0.5^3, well ahead of the 50 a plain move would give.
         return zb::easeOut(zb::moveBy(1.0f, {0, 100}));
     },
     30, [](const zb::Node& n) { return n.position().y; }, 87.5f},
    {"sequence runs parts in turn", nullptr,
     [] { return zb::sequence(zb::fadeTo(0.5f, 0), zb::fadeTo(0.5f, 200)); }, 45, opacityOf, 100},
    {"spawn runs parts together", nullptr,
     [] { return zb::spawn(zb::fadeOut(1.0f), zb::scaleTo(1.0f, 3.0f)); }, 60,
     [](const zb::Node& n) { return n.scaleX() + n.opacity(); }, 3.0f},
    {"repeat for ever rotates on", nullptr,
     [] { return zb::repeatForever(zb::rotateBy(0.5f, 90)); }, 75,
     [](const zb::Node& n) { return n.rotation(); }, 225},
};

INSTANTIATE_TEST_SUITE_P(Actions, ActionTable, ::testing::ValuesIn(kCases));

struct CallLog {
    std::vector<uint64_t> frames;
};

TEST(ActionTiming, DelayThenCallFiresOnExactFrame) {
    zbtest::TestDirector t;
    auto scene = zb::Scene::create();
    t.run(scene);
    // Frames are counted from here, so any that were done before the action started don't matter.
    const uint64_t start = t.director->frames();
    std::vector<uint64_t> fired;
    scene->runAction(
        zb::sequence(zb::delay(0.5f), zb::call([&] { fired.push_back(t.director->frames()); }),
                     zb::delay(0.25f), zb::call([&] { fired.push_back(t.director->frames()); })));
    t.frames(60);
    ASSERT_EQ(fired.size(), 2u);
    // mainLoop counts the frame after its work, so the call on frame k sees k - 1 frames done.
    EXPECT_EQ(fired[0] - start, 29u);
    // 30 + 15 frames put the second call on frame 45, with 44 done: the call between the two
    // delays costs no frame.
    EXPECT_EQ(fired[1] - start, 44u);
}

TEST(ActionTiming, RepeatForeverOfDelayAndCallTicksEveryHalfSecond) {
    zbtest::TestDirector t;
    auto scene = zb::Scene::create();
    t.run(scene);
    int calls = 0;
    scene->runAction(zb::repeatForever(zb::sequence(zb::delay(0.5f), zb::call([&] { ++calls; }))));
    // Calls fall on frames 30, 60, 90 and 120, so 119 frames give three and one more gives the
    // fourth; no time is lost when the sequence starts over.
    t.frames(119);
    EXPECT_EQ(calls, 3);
    t.frames(1);
    EXPECT_EQ(calls, 4);
}

TEST(ActionTiming, RemoveSelfTakesTheNodeOut) {
    zbtest::TestDirector t;
    auto scene = zb::Scene::create();
    t.run(scene);
    auto node = zb::Node::create();
    std::weak_ptr<zb::Node> weak = node;
    scene->addChild(node);
    node->runAction(zb::sequence(zb::delay(0.25f), zb::removeSelf()));
    // With the local pointer gone, the weak one shows whether the scene or the engine still holds
    // the node. It must live through frame 14 and be freed on frame 15, although its own action
    // removes it.
    node.reset();
    t.frames(14);
    EXPECT_FALSE(weak.expired());
    t.frames(1);
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(scene->children().empty());
}

TEST(ActionTiming, StoppingAllActionsFromInsideACallEndsTheSequence) {
    zbtest::TestDirector t;
    auto scene = zb::Scene::create();
    t.run(scene);
    bool after = false;
    scene->runAction(
        zb::sequence(zb::call([&] { scene->stopAllActions(); }), zb::call([&] { after = true; })));
    // Neither call takes time, so the second would run straight after the first. The sequence has
    // to notice that it was stopped in the middle of its own step.
    t.frames(3);
    EXPECT_FALSE(after);
    EXPECT_EQ(scene->numberOfRunningActions(), 0u);
}

TEST(Timers, IntervalOnceAndRepeatCounts) {
    zbtest::TestDirector t;
    auto scene = zb::Scene::create();
    t.run(scene);
    int every = 0, once = 0, thrice = 0, perFrame = 0;
    scene->schedule([&](float) { ++every; }, 0.5f, "every");
    scene->scheduleOnce([&](float) { ++once; }, 1.0f, "once");
    // The count 2 is of repeats after the first call, so it fires three times, on frames 15, 30
    // and 45.
    scene->schedule([&](float) { ++thrice; }, 0.25f, 2, 0.0f, "thrice");
    scene->schedule([&](float) { ++perFrame; }, 0.0f, "frame");
    t.frames(59);
    EXPECT_EQ(once, 0);
    t.frames(1);
    EXPECT_EQ(every, 2);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(thrice, 3);
    EXPECT_EQ(perFrame, 60);
    t.frames(120);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(thrice, 3);
    // A timer that has run its course also gives up its key.
    EXPECT_FALSE(scene->isScheduled("once"));
}

TEST(Timers, UnscheduleFromItsOwnCallback) {
    zbtest::TestDirector t;
    auto scene = zb::Scene::create();
    t.run(scene);
    int n = 0;
    scene->schedule(
        [&](float) {
            // The timer is removed while its own callback runs. At 6 frames an interval it would
            // otherwise fire about 20 times in 120 frames.
            if (++n == 2) scene->unschedule("tick");
        },
        0.1f, "tick");
    t.frames(120);
    EXPECT_EQ(n, 2);
}

TEST(Timers, PausedNodeHoldsItsTimeAndActions) {
    zbtest::TestDirector t;
    auto scene = zb::Scene::create();
    t.run(scene);
    int n = 0;
    scene->schedule([&](float) { ++n; }, 0.5f, "tick");
    scene->runAction(zb::fadeOut(1.0f));
    scene->pause();
    t.frames(120);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(scene->opacity(), 255);
    scene->resume();
    t.frames(30);
    // The 120 paused frames are neither counted nor made up later: the first call comes a full 30
    // frames after resume.
    EXPECT_EQ(n, 1);
}

}  // namespace
