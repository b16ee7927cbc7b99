// A gamepad as the game hears it: its buttons and left stick turned into the keys the keyboard
// sends (D-pad and stick as arrows, A as Enter, B as Escape, Start as P), so menus, the pause and
// the pit's cursor need nothing of their own for a pad. A held direction repeats as a held arrow
// key does, counted in frames so that a run on the fixed clock repeats exactly. The application
// owns one and feeds it SDL's controller events; tests and the bot may feed it directly.
#pragma once

#include <functional>
#include <optional>

#include "engine/key_press.h"

namespace zb {

enum class PadButton { A, B, Start, Up, Down, Left, Right };
enum class PadAxis { LeftX, LeftY };

class PadInput {
  public:
    // `down` false: the key was let go.
    using Emit = std::function<void(const KeyPress&, bool down)>;
    explicit PadInput(Emit emit) : emit_(std::move(emit)) {}

    void button(PadButton b, bool down);
    // `value` from -1 to 1; y grows downwards, as SDL reports it.
    void axis(PadAxis a, float value);
    // Once a frame: a direction held long enough is sent again.
    void tick();
    // Everything let go (the pad went away).
    void releaseAll();

    static constexpr float kDeadZone = 0.5f;      // of the stick's full travel
    static constexpr int kFirstRepeatFrames = 18;  // a held direction waits this long once,
    static constexpr int kRepeatFrames = 6;        // then repeats this often

  private:
    void setHeld(std::optional<Key> dir);
    std::optional<Key> stickDirection() const;

    Emit emit_;
    float stickX_ = 0, stickY_ = 0;
    std::optional<Key> dpad_;   // the D-pad's direction held
    std::optional<Key> held_;   // the direction being sent (the D-pad wins over the stick)
    int heldFrames_ = 0;
};

}  // namespace zb
