/*
 * Translates SDL events into calls on the static Input state, with lookup functions that turn SDL
 * codes into engine enums. Open points the clipboard at SDL and opens the pads already present,
 * Feed then takes one event at a time, and Close gives everything back. Pads live in a fixed
 * table, and Input knows a pad by its slot in that table, never by SDL's id. AddPad and RemovePad
 * fill and clear slots; SlotOf links later button and axis events to them.
 */
#include "engine/input/SdlInput.h"

#include <SDL.h>

#include <cmath>
#include <string>

#include "engine/core/Log.h"

namespace engine {
namespace {

// SDL allocates the returned text and leaves the caller to free it, so it is copied into a
// std::string first. A null result becomes an empty string.
std::string SdlClipboardGet() {
    char* text = SDL_GetClipboardText();
    std::string s = text ? text : "";
    SDL_free(text);
    return s;
}

// A string_view need not end in a NUL, which SDL's C interface requires. The temporary std::string
// adds one and lives until the call has returned.
void SdlClipboardSet(std::string_view text) { SDL_SetClipboardText(std::string(text).c_str()); }

// Callers must check ok before using the result: for a button with no case here, such as the guide
// button, ok is false and the returned A is only a filler. SdlButton in SdlVirtualPad.cpp is the
// reverse mapping, so a button added here belongs there too.
GamepadButton PadButton(Uint8 b, bool& ok) {
    ok = true;
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A:
            return GamepadButton::A;
        case SDL_CONTROLLER_BUTTON_B:
            return GamepadButton::B;
        case SDL_CONTROLLER_BUTTON_X:
            return GamepadButton::X;
        case SDL_CONTROLLER_BUTTON_Y:
            return GamepadButton::Y;
        case SDL_CONTROLLER_BUTTON_BACK:
            return GamepadButton::Back;
        case SDL_CONTROLLER_BUTTON_START:
            return GamepadButton::Start;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return GamepadButton::LeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return GamepadButton::RightShoulder;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            return GamepadButton::LeftStick;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            return GamepadButton::RightStick;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return GamepadButton::DPadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return GamepadButton::DPadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return GamepadButton::DPadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return GamepadButton::DPadRight;
        default:
            ok = false;
            return GamepadButton::A;
    }
}

// Same contract as PadButton: the extra side buttons leave ok false, and the Left returned with it
// must not be used.
MouseButton Mouse(Uint8 b, bool& ok) {
    ok = true;
    switch (b) {
        case SDL_BUTTON_LEFT:
            return MouseButton::Left;
        case SDL_BUTTON_RIGHT:
            return MouseButton::Right;
        case SDL_BUTTON_MIDDLE:
            return MouseButton::Middle;
        default:
            ok = false;
            return MouseButton::Left;
    }
}

}  // namespace

// The three range checks work by offset, so Key must keep its letters, Alpha1 to Alpha9 and F1 to
// F12 consecutive and in SDL's order. For example, SDL_SCANCODE_D lies 3 after SDL_SCANCODE_A and
// gives Key::A + 3. Inserting an enumerator inside one of these runs would shift every key after
// it.
Key KeyFromSdlScancode(int sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return static_cast<Key>(static_cast<int>(Key::A) + (sc - SDL_SCANCODE_A));
    // SDL places 0 after 9, not before 1, so the zero key is left to the switch.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return static_cast<Key>(static_cast<int>(Key::Alpha1) + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (sc - SDL_SCANCODE_F1));
    switch (sc) {
        case SDL_SCANCODE_0:
            return Key::Alpha0;
        case SDL_SCANCODE_UP:
            return Key::Up;
        case SDL_SCANCODE_DOWN:
            return Key::Down;
        case SDL_SCANCODE_LEFT:
            return Key::Left;
        case SDL_SCANCODE_RIGHT:
            return Key::Right;
        case SDL_SCANCODE_SPACE:
            return Key::Space;
        case SDL_SCANCODE_ESCAPE:
            return Key::Escape;
        // Both Enter keys map to one Key, so readers of Input cannot tell them apart.
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return Key::Return;
        case SDL_SCANCODE_TAB:
            return Key::Tab;
        case SDL_SCANCODE_BACKSPACE:
            return Key::Backspace;
        case SDL_SCANCODE_DELETE:
            return Key::Delete;
        case SDL_SCANCODE_INSERT:
            return Key::Insert;
        case SDL_SCANCODE_HOME:
            return Key::Home;
        case SDL_SCANCODE_END:
            return Key::End;
        case SDL_SCANCODE_PAGEUP:
            return Key::PageUp;
        case SDL_SCANCODE_PAGEDOWN:
            return Key::PageDown;
        case SDL_SCANCODE_LCTRL:
            return Key::LeftCtrl;
        case SDL_SCANCODE_RCTRL:
            return Key::RightCtrl;
        case SDL_SCANCODE_LSHIFT:
            return Key::LeftShift;
        case SDL_SCANCODE_RSHIFT:
            return Key::RightShift;
        case SDL_SCANCODE_LALT:
            return Key::LeftAlt;
        case SDL_SCANCODE_RALT:
            return Key::RightAlt;
        case SDL_SCANCODE_MINUS:
            return Key::Minus;
        case SDL_SCANCODE_EQUALS:
            return Key::Equals;
        case SDL_SCANCODE_COMMA:
            return Key::Comma;
        case SDL_SCANCODE_PERIOD:
            return Key::Period;
        case SDL_SCANCODE_SLASH:
            return Key::Slash;
        default:
            return Key::Unknown;
    }
}

// Works on the stick's length instead of on each axis, so the direction is kept. With a dead zone
// of 0.2, raw (0.6, 0) has length 0.6, scales to 0.4 / 0.8 = 0.5 and returns (0.5, 0). A corner
// reading of (1, 1) has length 1.41, is capped at 1 and returns about (0.71, 0.71).
Vector2 SdlInputFeed::ApplyDeadZone(Vector2 raw) {
    const float m = raw.Magnitude();
    // This return also keeps a centred stick, whose length is 0, away from the division by m
    // below.
    if (m <= kDeadZone) return {};
    // Rescaled so that just past the dead zone reads near 0 and full deflection reads 1.
    const float scaled = std::min(1.0f, (m - kDeadZone) / (1.0f - kDeadZone));
    return raw * (scaled / m);
}

void SdlInputFeed::Open() {
    if (open_) return;
    open_ = true;
    Input::SetClipboardBackend(&SdlClipboardGet, &SdlClipboardSet);
    SDL_GameControllerEventState(SDL_ENABLE);
    // Pads present at start also arrive as CONTROLLERDEVICEADDED events; AddPad ignores repeats.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i)) AddPad(i);
}

// Does nothing unless Open has run since the last Close, so the destructor may follow an explicit
// Close.
void SdlInputFeed::Close() {
    if (!open_) return;
    for (int slot = 0; slot < Input::kMaxGamepads; ++slot) {
        if (pads_[slot].controller) SDL_GameControllerClose(pads_[slot].controller);
        if (pads_[slot].instanceId >= 0) Input::InjectGamepadConnected(slot, false);
        // Back to a null controller and id -1, so a later Open finds every slot free and no stick
        // position left over.
        pads_[slot] = Pad{};
    }
    Input::SetClipboardBackend(nullptr, nullptr);
    open_ = false;
}

// Instance ids stay with a pad for as long as it is connected, while device indices shift as
// others come and go. Returns -1 for a pad that holds no slot, and callers then ignore the event.
int SdlInputFeed::SlotOf(std::int32_t instanceId) const {
    for (int i = 0; i < Input::kMaxGamepads; ++i)
        if (pads_[i].controller && pads_[i].instanceId == instanceId) return i;
    return -1;
}

void SdlInputFeed::AddPad(int deviceIndex) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // A negative id means that deviceIndex no longer names a device.
    if (id < 0 || SlotOf(id) >= 0) return;
    int slot = -1;
    // Stops at the lowest free slot: if slots 0 and 1 are taken and the pad in 0 is pulled, the
    // next pad plugged in gets 0.
    for (int i = 0; i < Input::kMaxGamepads && slot < 0; ++i)
        if (!pads_[i].controller) slot = i;
    if (slot < 0) {
        Log::Debug("Input: a fifth gamepad was plugged in; only four are read");
        return;
    }
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    if (!c) {
        Log::Error(std::string("Input: cannot open the gamepad that was plugged in: ") +
                   SDL_GetError());
        return;
    }
    // From here on SlotOf finds the pad, so its events are accepted. Its stick starts at rest.
    pads_[slot] = {c, id, {}};
    Input::InjectGamepadConnected(slot, true);
    Log::Debug(std::string("Input: gamepad connected: ") +
               (SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "?"));
}

// A pad that never got a slot, such as a fifth one, ends at the check below, so Input hears of no
// disconnect that had no connect.
void SdlInputFeed::RemovePad(std::int32_t instanceId) {
    const int slot = SlotOf(instanceId);
    if (slot < 0) return;
    SDL_GameControllerClose(pads_[slot].controller);
    pads_[slot] = Pad{};
    Input::InjectGamepadConnected(slot, false);
    Log::Debug("Input: gamepad disconnected");
}

void SdlInputFeed::Feed(const SDL_Event& e, float pixelScale, int drawableWidth,
                        int drawableHeight) {
    const float h = static_cast<float>(drawableHeight);
    // Window points count down from the top, Input's pixels up from the bottom. At pixelScale 2
    // and a drawable height of 1200, point (100, 50) becomes (200, 1100).
    auto mousePixels = [&](int x, int y) {
        return Vector2{static_cast<float>(x) * pixelScale, h - static_cast<float>(y) * pixelScale};
    };
    bool ok = false;
    switch (e.type) {
        case SDL_KEYDOWN:
            // Holding a key makes the system send repeated key-downs; dropping them leaves one
            // press per hold.
            if (!e.key.repeat) Input::InjectKeyDown(KeyFromSdlScancode(e.key.keysym.scancode));
            break;
        case SDL_KEYUP:
            Input::InjectKeyUp(KeyFromSdlScancode(e.key.keysym.scancode));
            break;
        case SDL_TEXTINPUT:
            Input::InjectText(e.text.text);
            break;
        case SDL_MOUSEMOTION:
            Input::InjectMousePosition(mousePixels(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // The position goes in before the button, so that a click is placed where it happened
            // even if no motion event came first.
            Input::InjectMousePosition(mousePixels(e.button.x, e.button.y));
            MouseButton b = Mouse(e.button.button, ok);
            if (ok) Input::InjectMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_MOUSEWHEEL: {
            // With flipped ("natural") scrolling SDL reports the opposite sign; multiplying by -1
            // gives one meaning to both settings.
            const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            Input::InjectMouseScroll(
                {static_cast<float>(e.wheel.x) * flip, static_cast<float>(e.wheel.y) * flip});
            break;
        }
        // The drawable size is already in pixels, so pixelScale plays no part: (0.5, 0.25) on 800
        // by 600 becomes (400, 450).
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Normalised 0..1 over the window, y down.
            Vector2 p{e.tfinger.x * static_cast<float>(drawableWidth), (1.0f - e.tfinger.y) * h};
            TouchPhase phase = e.type == SDL_FINGERDOWN     ? TouchPhase::Began
                               : e.type == SDL_FINGERMOTION ? TouchPhase::Moved
                                                            : TouchPhase::Ended;
            Input::InjectTouch(static_cast<std::int64_t>(e.tfinger.fingerId), p, phase);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            // For this event `which` is a device index; for the removal below and for button and
            // axis events it is an instance id.
            AddPad(e.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            RemovePad(e.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const int slot = SlotOf(e.cbutton.which);
            GamepadButton b = PadButton(e.cbutton.button, ok);
            if (slot >= 0 && ok)
                Input::InjectGamepadButton(slot, b, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            const int slot = SlotOf(e.caxis.which);
            if (slot < 0) break;
            // SDL's axis range is -32768 to 32767, so the lowest value would come out slightly
            // below -1 without the max.
            const float v = std::max(-1.0f, static_cast<float>(e.caxis.value) / 32767.0f);
            // Only the left stick is read; triggers and the right stick leave through the break.
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
                pads_[slot].rawStick.x = v;
            else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
                pads_[slot].rawStick.y = -v;  // SDL's y is down
            else
                break;
            // Each event carries one axis, but the dead zone needs both, so the last raw values
            // are kept per pad. With x at 0.15, a y of 0.15 makes the length 0.21, just past the
            // dead zone, though neither axis alone would be.
            Input::InjectGamepadStick(slot, ApplyDeadZone(pads_[slot].rawStick));
            break;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_ENTER:
                    Input::InjectMousePresent(true);
                    break;
                case SDL_WINDOWEVENT_LEAVE:
                    Input::InjectMousePresent(false);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    Input::ReleaseAll();
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

}  // namespace engine
