// A key the player pressed, as the game sees it: the window system's key codes are turned into
// these few by the application, so game code never needs SDL's. Keys a text box takes while it
// is being edited never arrive here.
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

struct KeyPress {
    Key key = Key::Other;
    bool shift = false;
    bool repeat = false;  // sent again by the keyboard because the key is held down
};

}  // namespace zb
