// Keyboard text for the one text box being edited. The desktop loop hands every raw SDL event to
// handleEvent (the application's event hook): typed text, the input method's composition,
// paste (Ctrl+V, Shift+Insert), backspace, return/enter and escape go to the focused box, keys
// that type a character are kept from the game, and a mouse press away from it ends the editing.
// Process-wide: one keyboard, one focus. The router starts SDL's text input (the input method)
// while a box has the focus and tells SDL where the box is, so that the input method's candidate
// window opens by it.
#pragma once

#include <functional>
#include <string>

#include "engine/types.h"

union SDL_Event;

namespace zb {

class TextBox;

class TextInputRouter {
  public:
    static TextInputRouter& shared();

    // True when the event was for the focused box and nothing else should see it. The text of
    // an SDL_TEXTEDITING_EXT event is freed here, as SDL asks of whoever takes it off the queue.
    // While a composition shows, backspace and return belong to the input method; escape
    // then only drops the composition.
    bool handleEvent(const SDL_Event& e);
    // The box that now takes the keyboard; the previous one ends its editing.
    void focus(TextBox* box);
    // Called by a box that stops editing or goes away; ignored unless it has the focus.
    void release(TextBox* box);
    TextBox* focused() const { return focused_; }
    // Whether SDL text input is switched on (it is exactly while a box has the focus).
    bool textInputOn() const { return textInputOn_; }
    // The area last handed to SDL_SetTextInputRect, in window units from the top-left.
    Rect textInputRect() const { return inputRect_; }
    // Where paste reads from; the desktop clipboard (SDL_GetClipboardText) unless replaced.
    void setClipboardSource(std::function<std::string()> source);
    // Told of every box that takes the keyboard (the keyboard's focus follows it); null: none.
    void setFocusWatcher(std::function<void(TextBox*)> fn) { watcher_ = std::move(fn); }

  private:
    void setTextInput(bool on);
    void pressedAt(float px, float py, unsigned windowId);
    bool keyDown(int key, unsigned modifiers);
    void placeCandidateWindow();

    TextBox* focused_ = nullptr;
    bool textInputOn_ = false;
    bool taken_ = false;  // SDL starts with text input on; the first event switches it off
    Rect inputRect_;
    std::function<std::string()> clipboard_;
    std::function<void(TextBox*)> watcher_;
};

}  // namespace zb
