// The keyboard's focus: which nodes a key can press (exactly those a tap could), the order and
// directions it moves in, and presses that travel the touch path with a finger of their own.
#include "engine/keyboard_focus.h"

#include <gtest/gtest.h>

#include "engine/check_box.h"
#include "engine/menu.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "engine/text_box.h"
#include "engine/text_input.h"
#include "support/test_director.h"

namespace {

// A screen of buttons:      a (100,500)   b (300,500)
//                           c (100,300)   d (300,300)   e (420,310)
// plus some a tap cannot press: hidden, disabled, in a paused or a disabled menu.
struct Screen {
    zbtest::TestDirector t;
    zb::ScenePtr scene = zb::Scene::create();
    std::shared_ptr<zb::Layer> layer = zb::Layer::create();
    zb::KeyboardFocus focus{*t.director};
    std::vector<std::string> pressed;
    std::vector<int> heardFingers;  // touches that reached the screen's own listener

    Screen() {
        t.run(scene);
        scene->addChild(layer);
        for (auto [name, x, y] : {std::tuple{"a", 100, 500},
                                  {"b", 300, 500},
                                  {"c", 100, 300},
                                  {"d", 300, 300},
                                  {"e", 420, 310}})
            button(name, x, y);
        button("hidden", 200, 700)->setVisible(false);
        button("disabled", 200, 720)->setEnabled(false);
        button("paused", 200, 740)->parent()->pause();
        static_cast<zb::Menu*>(button("menuOff", 200, 760)->parent())->setEnabled(false);
        zb::TouchHandlers h;
        h.began = [this](const std::vector<zb::Touch>& ts) {
            for (const auto& tt : ts) heardFingers.push_back(tt.id);
        };
        t.director->events().addTouchListener(layer.get(), h);
        t.frames(1);
    }
    zb::MenuItem* button(const std::string& name, float x, float y) {
        auto item = zb::MenuItem::create("none.png", "none.png",
                                         [this, name](zb::Node*) { pressed.push_back(name); });
        item->setContentSize({80, 40});
        item->setPosition(x, y);
        item->setName(name);
        zb::MenuItem* raw = item.get();
        layer->addChild(zb::Menu::createWithItem(std::move(item)), 5);
        return raw;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (zb::Node* n : focus.targets()) out.push_back(n->name());
        return out;
    }
    std::string focused() const {
        zb::Node* n = focus.focused();
        return n ? n->name() : "(none)";
    }
};

TEST(KeyboardFocus, TargetsAreWhatATapCouldPressInReadingOrder) {
    Screen s;
    // A check box and a named picture the screen treats as a button join in; a plain picture
    // does not. e sits a little higher than d but on the same row.
    auto check = zb::CheckBox::create("none.png", "none.png");
    check->setContentSize({40, 40});
    check->setPosition(200, 100);
    check->setName("check");
    s.layer->addChild(check);
    auto icon = zb::Sprite::create("none.png");
    icon->setContentSize({40, 40});
    icon->setPosition(420, 520);
    icon->setName("icon");
    s.layer->addChild(icon);
    auto plain = zb::Sprite::create("none.png");
    plain->setName("plain");
    s.layer->addChild(plain);
    s.focus.setTappableNames({"icon"});
    EXPECT_EQ(s.names(), (std::vector<std::string>{"a", "b", "icon", "c", "d", "e", "check"}));
    check->setEnabled(false);
    icon->pause();
    EXPECT_EQ(s.names(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(KeyboardFocus, FirstKeyShowsTheRingThenKeysMoveIt) {
    Screen s;
    s.focus.setPreferredNames({"nowhere", "d"});
    EXPECT_EQ(s.focused(), "d");  // the screen's starting button
    EXPECT_FALSE(s.focus.ringShown());
    s.focus.move(zb::FocusMove::Right);
    EXPECT_TRUE(s.focus.ringShown());
    EXPECT_EQ(s.focused(), "d");  // shown where it is, not moved
    const std::pair<zb::FocusMove, const char*> steps[] = {
        {zb::FocusMove::Right, "e"},    {zb::FocusMove::Right, "e"},  // nothing further right
        {zb::FocusMove::Up, "b"},       {zb::FocusMove::Left, "a"},
        {zb::FocusMove::Down, "c"},     {zb::FocusMove::Previous, "b"},
        {zb::FocusMove::Previous, "a"}, {zb::FocusMove::Previous, "e"},  // round the end
        {zb::FocusMove::Next, "a"},
    };
    for (auto [m, want] : steps) {
        s.focus.move(m);
        EXPECT_EQ(s.focused(), want) << static_cast<int>(m);
    }
}

TEST(KeyboardFocus, PressTapsThroughTheTouchPathWithItsOwnFinger) {
    Screen s;
    EXPECT_TRUE(s.focus.press());  // shows the ring on the starting button, presses nothing
    EXPECT_TRUE(s.pressed.empty());
    s.focus.move(zb::FocusMove::Next);
    EXPECT_TRUE(s.focus.press());
    EXPECT_EQ(s.pressed, (std::vector<std::string>{"b"}));
    EXPECT_TRUE(s.heardFingers.empty());  // the menu took the touch
    // The mouse holding the button keeps its menu, as one finger does on a phone: the key's
    // press is a second finger, which the menu leaves to the screen.
    s.t.director->events().touchesBegan({zbtest::touchAt(300, 500)});
    EXPECT_TRUE(s.focus.press());
    EXPECT_EQ(s.pressed, (std::vector<std::string>{"b"}));
    EXPECT_EQ(s.heardFingers, (std::vector<int>{zb::kKeyboardTouchId}));
    s.t.director->events().touchesEnded({zbtest::touchAt(300, 500)});
    EXPECT_EQ(s.pressed, (std::vector<std::string>{"b", "b"}));
}

TEST(KeyboardFocus, GoneOrPausedFocusFallsBackAndAnEmptyScreenHasNone) {
    Screen s;
    s.focus.move(zb::FocusMove::Next);
    s.focus.move(zb::FocusMove::Next);
    ASSERT_EQ(s.focused(), "b");
    zb::Node* b = s.focus.target("b");
    b->parent()->pause();  // a window opened over it
    EXPECT_EQ(s.focused(), "a");
    b->parent()->resume();
    EXPECT_EQ(s.focused(), "b");
    b->parent()->removeFromParent();
    EXPECT_EQ(s.focused(), "a");
    s.layer->removeAllChildren();
    EXPECT_EQ(s.focus.focused(), nullptr);
    EXPECT_FALSE(s.focus.press());
}

TEST(KeyboardFocus, TheBoxBeingEditedHasTheFocusAndOnlyTabLeavesIt) {
    Screen s;
    auto box = zb::TextBox::create({200, 40}, "", "none.ttf", 20);
    box->setPosition(200, 400);
    s.layer->addChild(box);
    s.t.frames(1);
    s.focus.move(zb::FocusMove::Next);  // the ring shows
    box->beginEditing();
    ASSERT_TRUE(box->isEditing());
    EXPECT_EQ(s.focus.focused(), box.get());
    s.focus.move(zb::FocusMove::Down);
    EXPECT_TRUE(box->isEditing());
    s.focus.move(zb::FocusMove::Next);
    EXPECT_FALSE(box->isEditing());
    EXPECT_EQ(s.focused(), "c");  // the row below the box
    zb::TextInputRouter::shared().focus(nullptr);
}

}  // namespace
