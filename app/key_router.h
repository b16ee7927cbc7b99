// The game's keys on the desktop. Every key that stands for a button presses that button through
// the touch path, so it does what a tap on it does and nothing where a tap would do nothing:
//   Escape or P in a game   the pause button, or the pause window's resume button while it is open
//   Escape elsewhere        the screen's way back (a window's close, the list's close, the title);
//                           where there is none, what the screen makes of it (the title asks
//                           whether to quit)
//   M                       the title's sound switch; elsewhere the same switch, stored the same
//   Tab, Shift+Tab, arrows  move the focus ring between the screen's buttons; in the pit the
//   (and WASD)              arrows move the cursor from cat to cat instead
//   Enter, Space            press the focused button; on a screen without buttons (a tutorial
//                           page, a message) a tap where a touch anywhere would go; in the pit,
//                           held down, the finger on the cursor's cat (let go to clear)
//   Page Up/Down, Home, End scroll the list on screen
// A gamepad sends the same keys (D-pad and stick as arrows, A as Enter, B as Escape, Start as
// P); unplugged during a game, it pauses the game through the pause button.
// GameApp owns one for the director it runs.
#pragma once

#include <functional>
#include <optional>

#include "engine/key_press.h"
#include "engine/keyboard_focus.h"

namespace zb {
class Director;
}

namespace zabolin {

class KeyRouter {
  public:
    explicit KeyRouter(zb::Director& d);
    // Returns whether the key did something the game knows.
    bool keyPressed(const zb::KeyPress& k);
    void keyReleased(const zb::KeyPress& k);
    // The mouse is in use: the focus ring and the pit's cursor go away until the next key.
    void pointerPressed();
    void pointerMoved();
    void padRemoved();
    zb::KeyboardFocus& focus() { return focus_; }

    // Where Enter and Space tap on a screen without buttons: the page to turn or the message to
    // close, or nothing. When it answers nothing, a screen without a world taps its middle; a
    // screen with one (the pit) is left alone, since a tap there would touch a cat.
    using TapPoint = std::function<std::optional<zb::Vec2>(zb::Director&)>;
    void setTapAnywhere(TapPoint fn) { tapAnywhere_ = std::move(fn); }

  private:
    bool inGame() const;
    bool pauseKey();
    bool backKey();
    void soundKey();
    bool pressKey();
    bool scrollKey(zb::Key k);
    // The first layer of the running screen for which `fn` returns true.
    template <class Fn>
    bool anyLayer(Fn fn) const;

    zb::Director& director_;
    zb::KeyboardFocus focus_;
    TapPoint tapAnywhere_;
};

}  // namespace zabolin
