// Keyboard text for the one text box being edited. The desktop loop hands every raw SDL event to
// handleEvent (the application's event hook): typed text, backspace and return/enter go to the
// focused box, and a mouse press away from it ends the editing. Process-wide: one keyboard, one
// focus. The router starts SDL's text input (the IME) while a box has the focus.
#pragma once

union SDL_Event;

namespace zb {

class TextBox;

class TextInputRouter {
  public:
    static TextInputRouter& shared();

    // True when the event was text for the focused box and nothing else should see it.
    bool handleEvent(const SDL_Event& e);
    // The box that now takes the keyboard; the previous one ends its editing.
    void focus(TextBox* box);
    // Called by a box that stops editing or goes away; ignored unless it has the focus.
    void release(TextBox* box);
    TextBox* focused() const { return focused_; }
    // Whether SDL text input is switched on (it is exactly while a box has the focus).
    bool textInputOn() const { return textInputOn_; }

  private:
    void setTextInput(bool on);
    void pressedAt(float px, float py, unsigned windowId);

    TextBox* focused_ = nullptr;
    bool textInputOn_ = false;
    bool taken_ = false;  // SDL starts with text input on; the first event switches it off
};

}  // namespace zb
