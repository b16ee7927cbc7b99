/*
 * Action buttons go straight out as keys, while the D-pad and stick only update stored state and
 * leave setHeld to compare the resulting direction with the one being sent. At most one arrow is
 * therefore down at a time, and tick repeats it.
 */
#include "engine/pad_input.h"

#include <algorithm>
#include <cmath>

namespace zb {
namespace {
KeyPress padKey(Key k, bool repeat = false) {
    return KeyPress{k, false, repeat, KeySource::Pad};
}

Key keyOfDirection(PadButton b) {
    switch (b) {
        case PadButton::Up:
            return Key::Up;
        case PadButton::Down:
            return Key::Down;
        case PadButton::Left:
            return Key::Left;
        default:
            return Key::Right;
    }
}
}  // namespace

void PadInput::button(PadButton b, bool down) {
    switch (b) {
        case PadButton::A:
            emit_(padKey(Key::Enter), down);
            return;
        case PadButton::B:
            emit_(padKey(Key::Escape), down);
            return;
        case PadButton::Start:
            emit_(padKey(Key::P), down);
            return;
        default:
            break;
    }
    const Key k = keyOfDirection(b);
    if (down)
        dpad_ = k;
    else if (dpad_ == k)
        dpad_.reset();
    // With the D-pad free, a stick still leaning takes over at once. After Left then Right,
    // letting go of Left keeps Right.
    setHeld(dpad_ ? dpad_ : stickDirection());
}

void PadInput::axis(PadAxis a, float value) {
    (a == PadAxis::LeftX ? stickX_ : stickY_) = value;
    if (!dpad_) setHeld(stickDirection());
}

// The stick points where it leans most, once past the dead zone.
std::optional<Key> PadInput::stickDirection() const {
    const float ax = std::fabs(stickX_), ay = std::fabs(stickY_);
    if (std::max(ax, ay) < kDeadZone) return std::nullopt;
    if (ax >= ay) return stickX_ < 0 ? Key::Left : Key::Right;
    return stickY_ < 0 ? Key::Up : Key::Down;
}

void PadInput::setHeld(std::optional<Key> dir) {
    // Stick movement within one direction ends here, so it neither presses the key again nor
    // restarts the repeat count.
    if (dir == held_) return;
    if (held_) emit_(padKey(*held_), false);
    held_ = dir;
    heldFrames_ = 0;
    if (held_) emit_(padKey(*held_), true);
}

void PadInput::tick() {
    if (!held_) return;
    ++heldFrames_;
    // Repeats go out on ticks 18, 24, 30 and so on after the press.
    if (heldFrames_ >= kFirstRepeatFrames &&
        (heldFrames_ - kFirstRepeatFrames) % kRepeatFrames == 0)
        emit_(padKey(*held_, true), true);
}

void PadInput::releaseAll() {
    dpad_.reset();
    stickX_ = stickY_ = 0;
    setHeld(std::nullopt);
    // Sent even when A was not down, so a release may arrive without a press.
    emit_(padKey(Key::Enter), false);
}

}  // namespace zb
