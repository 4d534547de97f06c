/*
 * Drives a virtual SDL joystick through one handle, joystick_, which is null while the pad is
 * detached. Attach registers the device and opens it, SetButton and SetStick write state to the
 * open handle, and Detach closes and unregisters it. The setters do nothing while no pad is
 * attached.
 */
#include "engine/input/SdlVirtualPad.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Reverse of PadButton in SdlInput.cpp; the two must agree for a button to arrive as the one that
// was set. Count is no button and gives -1, which SetButton skips.
int SdlButton(GamepadButton b) {
    switch (b) {
        case GamepadButton::A:
            return SDL_CONTROLLER_BUTTON_A;
        case GamepadButton::B:
            return SDL_CONTROLLER_BUTTON_B;
        case GamepadButton::X:
            return SDL_CONTROLLER_BUTTON_X;
        case GamepadButton::Y:
            return SDL_CONTROLLER_BUTTON_Y;
        case GamepadButton::Back:
            return SDL_CONTROLLER_BUTTON_BACK;
        case GamepadButton::Start:
            return SDL_CONTROLLER_BUTTON_START;
        case GamepadButton::LeftShoulder:
            return SDL_CONTROLLER_BUTTON_LEFTSHOULDER;
        case GamepadButton::RightShoulder:
            return SDL_CONTROLLER_BUTTON_RIGHTSHOULDER;
        case GamepadButton::LeftStick:
            return SDL_CONTROLLER_BUTTON_LEFTSTICK;
        case GamepadButton::RightStick:
            return SDL_CONTROLLER_BUTTON_RIGHTSTICK;
        case GamepadButton::DPadUp:
            return SDL_CONTROLLER_BUTTON_DPAD_UP;
        case GamepadButton::DPadDown:
            return SDL_CONTROLLER_BUTTON_DPAD_DOWN;
        case GamepadButton::DPadLeft:
            return SDL_CONTROLLER_BUTTON_DPAD_LEFT;
        case GamepadButton::DPadRight:
            return SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
        case GamepadButton::Count:
            break;
    }
    return -1;
}

// Clamping comes first because a larger value would not fit a Sint16. 1 gives 32767, -1 gives
// -32767 and 0.5 rounds to 16384.
Sint16 Axis(float v) {
    return static_cast<Sint16>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

}  // namespace

// Returns true at once if already attached. On failure joystick_ stays null, so the call can be
// repeated; error may be null.
bool SdlVirtualPad::Attach(std::string* error) {
    if (joystick_) return true;
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_VirtualJoystickDesc desc;
    // Fields not set below, the callbacks among them, must be zero and not stack garbage.
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // Every controller button and axis, in SDL's own order: SDL then maps button i to controller
    // button i and axis i to controller axis i.
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.name = kName;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) {
        if (error) *error = std::string("cannot attach a virtual pad: ") + SDL_GetError();
        return false;
    }
    joystick_ = SDL_JoystickOpen(index);
    if (!joystick_) {
        if (error) *error = std::string("cannot open the virtual pad: ") + SDL_GetError();
        // Without this the device would stay registered, and Detach, which needs the handle, could
        // not remove it.
        SDL_JoystickDetachVirtual(index);
        return false;
    }
    return true;
}

void SdlVirtualPad::Detach() {
    if (!joystick_) return;
    // The id has to be read before the close, which ends the handle's life.
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    // Detaching goes by device index, which other pads coming and going may have moved.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            // Removal changes the device list being walked, so the loop stops here.
            SDL_JoystickDetachVirtual(i);
            break;
        }
}

void SdlVirtualPad::SetButton(GamepadButton b, bool down) {
    const int button = SdlButton(b);
    if (joystick_ && button >= 0)
        SDL_JoystickSetVirtualButton(joystick_, button, down ? SDL_PRESSED : SDL_RELEASED);
}

// Raw y of 1 is sent as -32767, and SdlInputFeed negates it again on reading, so up arrives as
// positive.
void SdlVirtualPad::SetStick(Vector2 raw) {
    if (!joystick_) return;
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, Axis(raw.x));
    // SDL's y grows downwards.
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY, Axis(-raw.y));
}

}  // namespace engine
