// The node tree: drawing order, placement, and the promise that a removed node never hears
// from its actions or timers again.
#include "engine/node.h"

#include <gtest/gtest.h>

#include "engine/action.h"
#include "engine/scene.h"
#include "support/test_director.h"

namespace {

TEST(NodeTree, ChildrenSortByZOrderThenArrival) {
    zbtest::TestDirector t;
    auto root = zb::Scene::create();
    t.run(root);
    auto make = [&](int z, const char* name) {
        auto n = zb::Node::create();
        n->setName(name);
        root->addChild(n, z);
        return n;
    };
    make(5, "a");
    make(1, "b");
    make(5, "c");
    auto d = make(-1, "d");
    make(1, "e");
    uint32_t order = 0;
    root->prepareTree(order);
    std::string names;
    for (auto& c : root->children()) names += c->name();
    EXPECT_EQ(names, "dbeac");
    // Negative z draws before the parent itself; the rest after it.
    EXPECT_LT(d->drawOrder(), root->drawOrder());
    EXPECT_GT(root->children().back()->drawOrder(), root->drawOrder());
    // Changing z re-sorts.
    d->setZOrder(9);
    root->prepareTree(order);
    EXPECT_EQ(root->children().back()->name(), "d");
}

TEST(NodeTree, TagsAndRemoval) {
    zbtest::TestDirector t;
    auto root = zb::Node::create();
    auto a = zb::Node::create();
    root->addChild(a, 4, 1003);
    EXPECT_EQ(root->getChildByTag(1003), a.get());
    EXPECT_EQ(root->getChildByTag(1004), nullptr);
    root->removeChildByTag(1004);  // absent: harmless
    a->removeFromParent();
    EXPECT_EQ(root->getChildByTag(1003), nullptr);
    EXPECT_EQ(a->parent(), nullptr);
}

TEST(NodeTree, BoundingBoxFollowsAnchorScaleAndRotation) {
    auto n = zb::Node::create();
    n->setContentSize({40, 20});
    n->setAnchor({0.5f, 0.5f});
    n->setPosition(100, 50);
    n->setScaleXY(2.0f, 1.0f);
    zb::Rect r = n->boundingBox();
    EXPECT_FLOAT_EQ(r.minX(), 60);
    EXPECT_FLOAT_EQ(r.maxX(), 140);
    EXPECT_FLOAT_EQ(r.minY(), 40);
    n->setRotation(90);  // clockwise: the long side now runs up and down
    r = n->boundingBox();
    EXPECT_NEAR(r.size.width, 20, 1e-3);
    EXPECT_NEAR(r.size.height, 80, 1e-3);
    // Clockwise rotation turns local +x towards world -y.
    const zb::Vec2 w = n->convertToWorldSpace({40, 10});
    EXPECT_NEAR(w.x, 100, 1e-3);
    EXPECT_NEAR(w.y, 10, 1e-3);
    const zb::Vec2 back = n->convertToNodeSpace(w);
    EXPECT_NEAR(back.x, 40, 1e-3);
    EXPECT_NEAR(back.y, 10, 1e-3);
}

TEST(NodeRemoval, PendingActionsAndTimersNeverRunOnARemovedNode) {
    zbtest::TestDirector t;
    auto scene = zb::Scene::create();
    t.run(scene);
    int calls = 0;
    auto parent = zb::Node::create();
    auto child = zb::Node::create();
    parent->addChild(child);
    scene->addChild(parent);
    child->runAction(zb::sequence(zb::delay(0.2f), zb::call([&] { ++calls; })));
    child->scheduleOnce([&](float) { ++calls; }, 0.2f, "later");
    parent->schedule([&](float) { ++calls; }, 0.1f, "tick");
    struct Counting : zb::Node {
        int* n;
        void update(float) override { ++*n; }
    };
    auto upd = std::make_shared<Counting>();
    upd->n = &calls;
    child->addChild(upd);
    upd->scheduleUpdate();
    t.frames(1);
    EXPECT_EQ(calls, 1);  // the per-frame update of the grandchild
    calls = 0;
    scene->removeChild(parent.get());
    parent.reset();
    child.reset();
    upd.reset();
    t.frames(60);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(t.director->scheduler().size(), 0u);
}

TEST(NodeRemoval, ACallbackMayRemoveItsOwnNodeAndSiblings) {
    zbtest::TestDirector t;
    auto scene = zb::Scene::create();
    t.run(scene);
    auto a = zb::Node::create();
    auto b = zb::Node::create();
    scene->addChild(a);
    scene->addChild(b);
    int bCalls = 0;
    std::weak_ptr<zb::Node> wa = a;
    a->runAction(zb::sequence(zb::delay(0.1f), zb::call([&] {
                                  scene->removeAllChildren();  // a itself and b, mid-step
                              })));
    b->schedule([&](float) { ++bCalls; }, 0.0f, "b");
    a.reset();
    b.reset();
    t.frames(30);
    EXPECT_TRUE(wa.expired());
    EXPECT_LE(bCalls, 6);  // b ran until the removal, never after
    const int seen = bCalls;
    t.frames(30);
    EXPECT_EQ(bCalls, seen);
}

TEST(NodeRemoval, ReAddedNodeRunsNewWork) {
    zbtest::TestDirector t;
    auto scene = zb::Scene::create();
    t.run(scene);
    auto n = zb::Node::create();
    scene->addChild(n);
    n->removeFromParent();
    scene->addChild(n);
    int calls = 0;
    n->runAction(zb::call([&] { ++calls; }));
    t.frames(2);
    EXPECT_EQ(calls, 1);
}

// The engine's counts of what is alive: a finished action or a timer that has run out leaves
// them at once, and a removed subtree takes its nodes, actions and timers with it.
TEST(NodeCounts, FollowWhatIsAliveAndReturnToTheirLevel) {
    zbtest::TestDirector t;
    auto scene = zb::Scene::create();
    t.run(scene);
    const size_t nodes = zb::Node::liveCount();
    const size_t actions = zb::Node::runningActionCount();
    const size_t timers = zb::Node::timerCount();

    auto parent = zb::Node::create();
    auto child = zb::Node::create();
    parent->addChild(child);
    scene->addChild(parent);
    child->runAction(zb::sequence(zb::delay(0.1f), zb::call([] {}), zb::fadeOut(0.1f)));
    parent->runAction(zb::repeatForever(zb::rotateBy(1.0f, 90.0f)));
    child->scheduleOnce([](float) {}, 0.05f, "once");
    child->scheduleOnce([](float) {}, 0.05f, "once");  // the same key: the same timer
    parent->schedule([](float) {}, 0.1f, "tick");
    EXPECT_EQ(zb::Node::liveCount(), nodes + 2);
    EXPECT_EQ(zb::Node::runningActionCount(), actions + 2) << "a sequence counts once";
    EXPECT_EQ(zb::Node::timerCount(), timers + 2);

    t.frames(6);  // 0.1 s: the once-timer has run
    EXPECT_EQ(zb::Node::timerCount(), timers + 1);
    t.frames(12);  // the sequence is over
    EXPECT_EQ(zb::Node::runningActionCount(), actions + 1);

    scene->removeChild(parent.get());
    EXPECT_EQ(zb::Node::runningActionCount(), actions);
    EXPECT_EQ(zb::Node::timerCount(), timers);
    parent.reset();
    child.reset();
    EXPECT_EQ(zb::Node::liveCount(), nodes);
}

}  // namespace
