// Playing without the mouse: one of the screen's buttons holds the keyboard's focus, shown by a
// ring drawn around it, and pressing it goes through the touch path a finger takes (down and up
// on the button's centre, with a finger of its own). So a button does exactly what a tap on it
// does, and nothing where a tap would do nothing; no screen needs code of its own for keys.
//
// Targets are what a tap could press right now: enabled items of enabled, running menus, check
// boxes, text boxes that can edit, and plain nodes the game names as tappable (a picture that its
// screen's touch handler treats as a button). Hidden, disabled and paused ones are left out.
// The application owns one; it draws its ring in every frame of the director it was made for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/types.h"

namespace zb {

class Director;
class EventDispatcher;
class Node;
class Scene;

// The finger of presses made from the keyboard: never the mouse's (touch 0), so a key pressed
// while the mouse draws a chain is a second finger, as on a phone.
inline constexpr int kKeyboardTouchId = 9;

enum class FocusMove { Next, Previous, Left, Right, Up, Down };

class KeyboardFocus {
  public:
    explicit KeyboardFocus(Director& d);
    ~KeyboardFocus();
    KeyboardFocus(const KeyboardFocus&) = delete;
    KeyboardFocus& operator=(const KeyboardFocus&) = delete;

    // Plain nodes, by name, that take taps like buttons.
    void setTappableNames(std::vector<std::string> names);
    // Where the focus starts on a screen: the first of these present, else the first target in
    // reading order.
    void setPreferredNames(std::vector<std::string> names);

    // The current screen's targets in reading order: rows from the top, each from the left.
    std::vector<Node*> targets() const;
    // The target of that name, or null.
    Node* target(const std::string& name) const;
    // The text box being edited, else the target the keys moved to or the box typed in last,
    // else the screen's starting target; null when the screen has none.
    Node* focused() const;

    // The first key of a run shows the ring where the focus is; later ones move it. Arrows do
    // not take the focus away from a text box being edited, Tab does (ending the editing).
    void move(FocusMove m);
    // Presses the focused target, or only shows the ring when it was hidden. False when the
    // screen has no target at all.
    bool press();
    // Presses `target` as a finger would, whether or not it has the focus.
    void tap(const Node& target) const;
    bool ringShown() const { return ring_; }
    // The mouse is in use: the ring goes until the next key.
    void hideRing() { ring_ = false; }

  private:
    Node* startingTarget(const std::vector<Node*>& all) const;
    Node* neighbour(const std::vector<Node*>& all, Node* from, FocusMove m) const;
    void setFocus(Node* n);

    Director& director_;
    // A box that takes the typing takes the focus with it, and keeps it when the typing ends.
    std::weak_ptr<Node> focus_;
    bool ring_ = false;
    std::vector<std::string> tappable_, preferred_;
};

// A finger down and up at `at` (design points), through the dispatcher's touch path.
void tapAt(EventDispatcher& events, Vec2 at);

}  // namespace zb
