/*
 * Attaches a virtual controller to SDL, opens it as a joystick and turns each press into a change
 * of its button state, followed by a pump of the application's events. If attaching or opening
 * fails, stick_ stays null and press bypasses SDL.
 */
#include "engine/virtual_pad.h"

#include <SDL.h>

#include "engine/application.h"
#include "engine/log.h"

namespace zb {
namespace {
SDL_GameControllerButton sdlButton(PadButton b) {
    switch (b) {
        case PadButton::A:
            return SDL_CONTROLLER_BUTTON_A;
        case PadButton::B:
            return SDL_CONTROLLER_BUTTON_B;
        case PadButton::Start:
            return SDL_CONTROLLER_BUTTON_START;
        case PadButton::Up:
            return SDL_CONTROLLER_BUTTON_DPAD_UP;
        case PadButton::Down:
            return SDL_CONTROLLER_BUTTON_DPAD_DOWN;
        case PadButton::Left:
            return SDL_CONTROLLER_BUTTON_DPAD_LEFT;
        default:
            return SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
    }
}
}  // namespace

VirtualPad::VirtualPad(Application& app) : app_(app) {
    // Sized to SDL's whole controller enums, so sdlButton's values serve directly as button
    // indices.
    index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    stick_ = index_ >= 0 ? SDL_JoystickOpen(index_) : nullptr;
    if (!stick_) ZB_LOGW("no virtual gamepad (%s); its presses go straight in", SDL_GetError());
    app_.pumpEvents();  // plugged in before the first press
}

VirtualPad::~VirtualPad() {
    if (stick_) SDL_JoystickClose(stick_);
    // Tested apart from stick_: a device that attached but failed to open still has to be
    // detached.
    if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
}

void VirtualPad::press(PadButton b, bool down) {
    if (!stick_) {
        app_.pad().button(b, down);
        return;
    }
    // This only stores the state; the pump below makes SDL report it before press returns.
    SDL_JoystickSetVirtualButton(stick_, sdlButton(b), down ? 1 : 0);
    app_.pumpEvents();
}

}  // namespace zb
