// What every screen's tests check of a pop-up window: it stands on the game's one dimming, which
// covers the whole screen and lies over everything else the screen shows, its buttons included.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/popup_scrim.h"
#include "engine/director.h"
#include "engine/menu.h"
#include "engine/sprite.h"

namespace zbtest {

inline std::string describe(const zb::Node& n) {
    if (!n.name().empty()) return n.name();
    if (auto* s = dynamic_cast<const zb::Sprite*>(&n)) return s->textureName();
    return "a node";
}

// Whether `n` puts anything on screen: a menu or a bare holder only through what it holds.
inline bool shows(const zb::Node& n) {
    if (!n.visible()) return false;
    if (!dynamic_cast<const zb::Menu*>(&n) && typeid(n) != typeid(zb::Node)) return true;
    return std::any_of(n.children().begin(), n.children().end(),
                       [](const zb::NodePtr& c) { return shows(*c); });
}

// The child of `screen` that `n` is, or lies in (a button lies in its menu).
inline const zb::Node* childOf(const zb::Node& screen, const zb::Node* n) {
    while (n && n->parent() != &screen) n = n->parent();
    return n;
}

// `window` holds the pop-up's own nodes (a button or its menu); each is drawn over the dimming,
// every other node the screen shows under it.
inline ::testing::AssertionResult dimsBehind(const zb::Node& screen, const zb::Node* scrim,
                                             std::initializer_list<const zb::Node*> window) {
    auto* s = dynamic_cast<const zb::Sprite*>(scrim);
    if (!s || s->parent() != &screen) return ::testing::AssertionFailure() << "no dimming";
    if (!s->visible()) return ::testing::AssertionFailure() << "the dimming is hidden";
    if (s->textureName() != zabolin::kPopupScrimPicture ||
        s->opacity() != zabolin::kPopupScrimOpacity)
        return ::testing::AssertionFailure()
               << "dimmed with " << s->textureName() << " at " << int(s->opacity());
    const zb::Size v = zb::Director::get()->visibleSize();
    const zb::Rect box = s->boundingBox();
    if (!box.contains({0, 0}) || !box.contains({v.width, v.height}))
        return ::testing::AssertionFailure() << "the dimming leaves part of the screen bright";
    std::vector<const zb::Node*> own;
    for (const zb::Node* n : window) {
        const zb::Node* top = childOf(screen, n);
        if (!top || !n->visible() || !top->visible())
            return ::testing::AssertionFailure() << "a part of the window is not shown";
        if (top->zOrder() <= s->zOrder())
            return ::testing::AssertionFailure() << describe(*n) << " lies under the dimming";
        own.push_back(top);
    }
    for (const auto& c : screen.children()) {
        if (c.get() == s || !shows(*c) || std::count(own.begin(), own.end(), c.get())) continue;
        if (c->zOrder() >= s->zOrder())
            return ::testing::AssertionFailure() << describe(*c) << " at z " << c->zOrder()
                                                 << " shows over the dimming at z " << s->zOrder();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace zbtest
