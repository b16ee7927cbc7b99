/*
 * Lets keys press what a touch could press. Targets are not stored: each query walks the running
 * scene, keeps the nodes a tap would reach and sorts them by their centres, so hidden or disabled
 * nodes drop out by themselves. The remembered focus is a weak pointer checked against that fresh
 * list, with a fallback when it no longer fits. Moving picks another node from the list, and
 * pressing sends a touch to the chosen centre through the dispatcher. Text boxes feed the same
 * focus through the text input router's watcher.
 */
#include "engine/keyboard_focus.h"

#include <algorithm>
#include <limits>

#include "engine/check_box.h"
#include "engine/director.h"
#include "engine/menu.h"
#include "engine/renderer.h"
#include "engine/text_box.h"
#include "engine/text_input.h"

namespace zb {
namespace {

// Centres closer than this in height read as one row.
constexpr float kSameRow = 24.0f;  // points
// Going sideways costs more than going straight: the arrow's own direction wins.
constexpr float kSidewaysCost = 2.0f;

bool activeChain(const Node* n) {
    for (; n; n = n->parent())
        if (!n->isActive()) return false;
    return true;
}

bool named(const Node& n, const std::vector<std::string>& names) {
    return !n.name().empty() && std::find(names.begin(), names.end(), n.name()) != names.end();
}

// What the touch path would deliver a tap to, by the same tests the dispatcher and the widgets
// make (a menu hears touches only while running and enabled, its items while visible and
// enabled).
bool takesTaps(const Node& n, const std::vector<std::string>& tappable) {
    // A menu item is settled here, by its menu and its own state: listing its name as tappable
    // does not make it a target while the menu is off.
    if (const auto* item = dynamic_cast<const MenuItem*>(&n)) {
        const auto* menu = dynamic_cast<const Menu*>(n.parent());
        return menu && menu->isActive() && menu->isEnabled() && item->isEnabled();
    }
    if (const auto* box = dynamic_cast<const CheckBox*>(&n))
        return box->isActive() && box->isEnabled();
    if (const auto* box = dynamic_cast<const TextBox*>(&n))
        return box->isActive() && box->canEdit();
    return named(n, tappable) && activeChain(&n);
}

// Hidden branches are skipped whole: nothing in them hears a touch.
void collect(Node* n, const std::vector<std::string>& tappable, std::vector<Node*>& out) {
    if (!n->visible()) return;
    if (takesTaps(*n, tappable)) out.push_back(n);
    for (const NodePtr& c : n->children()) collect(c.get(), tappable, out);
}

// Ordering, arrows and taps share this one point in world space, so the spot that is compared is
// also the spot that is pressed.
Vec2 centreOf(const Node& n) {
    const Size s = n.contentSize();
    return n.convertToWorldSpace({s.width / 2, s.height / 2});
}

// Larger y is higher on the screen. The gap is measured from the row's first centre, not from the
// one before: heights 300, 280 and 260 give a row of 300 and 280, then 260 alone, though the last
// two are only 20 apart.
void readingOrder(std::vector<Node*>& v) {
    std::vector<std::pair<Vec2, Node*>> at;
    for (Node* n : v) at.emplace_back(centreOf(*n), n);
    std::stable_sort(at.begin(), at.end(),
                     [](const auto& a, const auto& b) { return a.first.y > b.first.y; });
    // Rows from the top; a row takes every centre within kSameRow below its first.
    for (size_t row = 0; row < at.size();) {
        size_t end = row + 1;
        while (end < at.size() && at[row].first.y - at[end].first.y < kSameRow) ++end;
        std::stable_sort(at.begin() + static_cast<long>(row), at.begin() + static_cast<long>(end),
                         [](const auto& a, const auto& b) { return a.first.x < b.first.x; });
        row = end;
    }
    for (size_t i = 0; i < at.size(); ++i) v[i] = at[i].second;
}

bool contains(const std::vector<Node*>& v, const Node* n) {
    return n && std::find(v.begin(), v.end(), n) != v.end();
}

bool directional(FocusMove m) {
    return m != FocusMove::Next && m != FocusMove::Previous;
}

}  // namespace

KeyboardFocus::KeyboardFocus(Director& d) : director_(d) {
    director_.setBeforeDraw([this](Renderer& r) { r.setHighlight(ring_ ? focused() : nullptr); });
    TextInputRouter::shared().setFocusWatcher([this](TextBox* box) { setFocus(box); });
}

// Both callbacks hold this object, so they are taken back before it goes; the director has to
// outlive it.
KeyboardFocus::~KeyboardFocus() {
    director_.setBeforeDraw(nullptr);
    TextInputRouter::shared().setFocusWatcher(nullptr);
}

void KeyboardFocus::setTappableNames(std::vector<std::string> names) {
    tappable_ = std::move(names);
}

void KeyboardFocus::setPreferredNames(std::vector<std::string> names) {
    preferred_ = std::move(names);
}

std::vector<Node*> KeyboardFocus::targets() const {
    std::vector<Node*> out;
    Scene* s = director_.runningScene();
    // During a tiled fade touches go nowhere, and neither do keys.
    if (!s || s->isTransition()) return out;
    collect(s, tappable_, out);
    readingOrder(out);
    return out;
}

Node* KeyboardFocus::target(const std::string& name) const {
    for (Node* n : targets())
        if (n->name() == name) return n;
    return nullptr;
}

// The order of the preferred names beats the order on the screen: the first name wins even when a
// later one sits higher.
Node* KeyboardFocus::startingTarget(const std::vector<Node*>& all) const {
    for (const std::string& name : preferred_)
        for (Node* n : all)
            if (n->name() == name) return n;
    return all.empty() ? nullptr : all.front();
}

Node* KeyboardFocus::focused() const {
    const std::vector<Node*> all = targets();
    if (TextBox* box = TextInputRouter::shared().focused(); contains(all, box)) return box;
    // A remembered node that fails the test is not forgotten, so a target hidden for a while has
    // the focus again when it returns.
    if (auto f = focus_.lock(); contains(all, f.get())) return f.get();
    return startingTarget(all);
}

void KeyboardFocus::setFocus(Node* n) {
    focus_ = n ? n->weak_from_this() : std::weak_ptr<Node>();
}

Node* KeyboardFocus::neighbour(const std::vector<Node*>& all, Node* from, FocusMove m) const {
    const auto at = std::find(all.begin(), all.end(), from);
    if (at == all.end()) return startingTarget(all);
    if (m == FocusMove::Next) return std::next(at) == all.end() ? all.front() : *std::next(at);
    if (m == FocusMove::Previous) return at == all.begin() ? all.back() : *std::prev(at);
    // The nearest target that lies that way, going sideways as little as possible.
    const Vec2 c = centreOf(*from);
    Node* best = nullptr;
    float bestCost = std::numeric_limits<float>::max();
    for (Node* n : all) {
        const Vec2 d = centreOf(*n) - c;
        float along = 0, sideways = 0;
        switch (m) {
            case FocusMove::Right:
                along = d.x, sideways = d.y;
                break;
            case FocusMove::Left:
                along = -d.x, sideways = d.y;
                break;
            case FocusMove::Up:
                along = d.y, sideways = d.x;
                break;
            default:
                along = -d.y, sideways = d.x;
                break;
        }
        // Leaves out `from` itself, at distance 0, and whatever lies level with it or behind.
        if (along <= 1.0f) continue;
        // Going right, a target 100 ahead costs 100, while one 60 ahead and 30 up costs 60 + 2 *
        // 30 = 120, so the first wins. On equal costs the earlier in reading order stays.
        const float cost = along + kSidewaysCost * std::fabs(sideways);
        if (cost < bestCost) bestCost = cost, best = n;
    }
    return best ? best : from;
}

void KeyboardFocus::move(FocusMove m) {
    const std::vector<Node*> all = targets();
    if (all.empty()) return;
    TextBox* editing = TextInputRouter::shared().focused();
    if (!contains(all, editing)) editing = nullptr;
    if (editing && directional(m)) return;
    Node* from = focused();
    // With the ring hidden, even Tab in a box being edited only shows the ring, and the editing
    // goes on.
    if (!ring_) {
        ring_ = true;
        setFocus(from);
        return;
    }
    Node* to = neighbour(all, from, m);
    if (editing && to != editing) editing->endEditing();
    // Set after the editing has ended, so the new target stands even if ending it runs the focus
    // watcher.
    setFocus(to);
}

bool KeyboardFocus::press() {
    Node* f = focused();
    if (!f) return false;
    // The focus may have been only the fallback; storing it keeps it on this node if the list
    // changes later.
    setFocus(f);
    if (!ring_) {
        ring_ = true;  // first show where the press would go
        return true;
    }
    tap(*f);
    return true;
}

void KeyboardFocus::tap(const Node& target) const {
    // The centre is worked out before any touch is sent, so `target` is not read again once
    // handlers run and may remove it.
    tapAt(director_.events(), centreOf(target));
}

void tapAt(EventDispatcher& events, Vec2 at) {
    const Touch t{kKeyboardTouchId, at, at, at};
    events.touchesBegan({t});
    events.touchesEnded({t});
}

}  // namespace zb
