// A key the player pressed, as the game sees it: the window system's key codes are turned into
// these few by the application, so game code never needs SDL's. Keys a text box takes while it
// is being edited never arrive here. A gamepad's buttons arrive as the same keys (the D-pad and
// stick as arrows, A as Enter, B as Escape, Start as P), marked as coming from the pad.
#pragma once

namespace zb {

enum class Key {
    Other,
    Tab,
    Left,
    Right,
    Up,
    Down,
    Enter,
    Space,
    Escape,
    PageUp,
    PageDown,
    Home,
    End,
    P,
    M,
};

enum class KeySource { Keyboard, Pad };

struct KeyPress {
    Key key = Key::Other;
    bool shift = false;
    bool repeat = false;  // sent again by the keyboard because the key is held down
    KeySource source = KeySource::Keyboard;
};

inline bool isArrow(Key k) {
    return k == Key::Left || k == Key::Right || k == Key::Up || k == Key::Down;
}

}  // namespace zb
