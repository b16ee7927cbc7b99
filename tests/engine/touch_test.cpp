// Touch routing: a menu takes the touches that begin on its items; all-at-once listeners get the
// rest, front-most first; custom events arrive synchronously; listeners die with their node.
#include <gtest/gtest.h>

#include "engine/event_dispatcher.h"
#include "engine/menu.h"
#include "engine/scene.h"
#include "support/test_director.h"

namespace {

// Each test reads two records to see who received a touch: taps counts activations of the menu
// item, heard lists the phases the layer's listener got. Members are destroyed in reverse order,
// so t, declared first, outlives the nodes held below it.
struct Fixture {
    zbtest::TestDirector t;
    zb::ScenePtr scene = zb::Scene::create();
    std::shared_ptr<zb::Layer> layer = zb::Layer::create();
    std::shared_ptr<zb::MenuItem> item;
    int taps = 0;
    std::vector<std::string> heard;

    Fixture() {
        t.run(scene);
        scene->addChild(layer);
        item = zb::MenuItem::create("none.png", "none.png", [this](zb::Node*) { ++taps; });
        item->setContentSize({100, 40});
        item->setPosition(200, 300);  // covers x 150..250, y 280..320
        layer->addChild(zb::Menu::createWithItem(item), 20);
        // No cancelled handler is set, so a cancelled touch leaves no entry in heard.
        zb::TouchHandlers h;
        h.began = [this](const std::vector<zb::Touch>&) { heard.push_back("began"); };
        h.moved = [this](const std::vector<zb::Touch>&) { heard.push_back("moved"); };
        h.ended = [this](const std::vector<zb::Touch>&) { heard.push_back("ended"); };
        t.director->events().addTouchListener(layer.get(), h);
        t.frames(1);
    }
    zb::EventDispatcher& ev() { return t.director->events(); }
    // Press and release at one point with no frame run between them, so the tests need both to
    // take effect at once.
    void tap(float x, float y) {
        ev().touchesBegan({zbtest::touchAt(x, y)});
        ev().touchesEnded({zbtest::touchAt(x, y)});
    }
};

TEST(TouchRouting, TouchOnAnItemGoesToTheMenuOnly) {
    Fixture f;
    f.tap(200, 300);
    EXPECT_EQ(f.taps, 1);
    EXPECT_TRUE(f.heard.empty());
}

// An interruption cancels the touch: neither a button under it nor a listener that only knows
// releases may take it for one.
TEST(TouchRouting, ACancelledTouchIsNoRelease) {
    Fixture f;
    f.ev().touchesBegan({zbtest::touchAt(200, 300)});
    f.ev().touchesCancelled({zbtest::touchAt(200, 300)});
    // This point misses the item, so the listener gets the touch and adds "began"; the press on
    // the item above added nothing.
    f.ev().touchesBegan({zbtest::touchAt(50, 50)});
    f.ev().touchesCancelled({zbtest::touchAt(50, 50)});
    EXPECT_EQ(f.taps, 0);
    EXPECT_EQ(f.heard, (std::vector<std::string>{"began"}));
}

// The point where a touch begins settles who gets the whole of it, so ending on the item counts as
// no tap.
TEST(TouchRouting, TouchElsewhereGoesToTheListener) {
    Fixture f;
    f.ev().touchesBegan({zbtest::touchAt(50, 50)});
    f.ev().touchesMoved({zbtest::touchAt(200, 300)});  // over the item, but it began elsewhere
    f.ev().touchesEnded({zbtest::touchAt(200, 300)});
    EXPECT_EQ(f.taps, 0);
    EXPECT_EQ(f.heard, (std::vector<std::string>{"began", "moved", "ended"}));
}

TEST(TouchRouting, SlidingOffTheItemCancelsTheTap) {
    Fixture f;
    f.ev().touchesBegan({zbtest::touchAt(200, 300)});
    EXPECT_TRUE(f.item->isSelected());
    // Outside the item's 150..250 by 280..320, so the item is deselected during the move, before
    // the release comes.
    f.ev().touchesMoved({zbtest::touchAt(400, 600)});
    EXPECT_FALSE(f.item->isSelected());
    f.ev().touchesEnded({zbtest::touchAt(400, 600)});
    EXPECT_EQ(f.taps, 0);
}

TEST(TouchRouting, HiddenOrPausedOwnersHearNothing) {
    Fixture f;
    f.layer->pause();
    f.tap(50, 50);
    EXPECT_TRUE(f.heard.empty());
    f.layer->resume();
    // The item's parent is the menu. Hiding that instead of the layer leaves the listener's owner
    // visible and able to hear.
    f.item->parent()->setVisible(false);
    f.tap(200, 300);
    EXPECT_EQ(f.taps, 0);
    EXPECT_EQ(f.heard.size(), 2u);  // with the menu hidden the listener gets it
}

TEST(TouchRouting, RemovedOwnerTakesItsListenersAlong) {
    Fixture f;
    const size_t before = f.ev().listenerCount();
    // The fixture still holds the layer, so the listeners must go on removal from the scene, not
    // on destruction. Two go: the layer's own and one from the menu subtree under it.
    f.layer->removeFromParent();
    EXPECT_EQ(f.ev().listenerCount(), before - 2);
    f.tap(50, 50);
    f.tap(200, 300);
    EXPECT_TRUE(f.heard.empty());
    EXPECT_EQ(f.taps, 0);
}

TEST(TouchRouting, FrontMostListenerHearsFirst) {
    Fixture f;
    auto front = zb::Layer::create();
    f.scene->addChild(front, 50);
    zb::TouchHandlers h;
    h.began = [&](const std::vector<zb::Touch>&) { f.heard.push_back("front"); };
    f.ev().addTouchListener(front.get(), h);
    f.t.frames(1);
    f.ev().touchesBegan({zbtest::touchAt(10, 10)});
    // Both listeners hear the touch, "front" at order 50 and then "began" from the layer. The
    // assert also guards the index below.
    ASSERT_EQ(f.heard.size(), 2u);
    EXPECT_EQ(f.heard[0], "front");
}

TEST(CustomEvents, DeliveredSynchronouslyInOrderAndNotAfterRemoval) {
    Fixture f;
    std::vector<int> order;
    auto other = zb::Node::create();
    f.scene->addChild(other);
    f.ev().addCustomListener(f.layer.get(), "EVT", [&] { order.push_back(1); });
    f.ev().addCustomListener(other.get(), "EVT", [&] { order.push_back(2); });
    f.ev().addCustomListener(other.get(), "OTHER", [&] { order.push_back(9); });
    f.ev().dispatchCustom("EVT");
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    other->removeFromParent();
    f.ev().dispatchCustom("EVT");
    // Only the layer's listener adds a 1 this time. The removed node is still held by other, so
    // leaving the scene is enough to silence it, and 9 is absent because its event name differs.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1}));
}

}  // namespace
