// A gamepad that exists only in software and that SDL reports as plugged in, for the bot: its
// presses come the whole way a real pad's do (SDL's controller events, the application's pad
// input, the keys). Where SDL cannot make one, the presses go straight to the pad input.
#pragma once

#include "engine/pad_input.h"

struct _SDL_Joystick;

namespace zb {

class Application;

class VirtualPad {
  public:
    explicit VirtualPad(Application& app);
    ~VirtualPad();
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool plugged() const { return stick_ != nullptr; }
    // The button goes down or up, and the application handles it at once.
    void press(PadButton b, bool down);

  private:
    Application& app_;
    int index_ = -1;
    _SDL_Joystick* stick_ = nullptr;
};

}  // namespace zb
