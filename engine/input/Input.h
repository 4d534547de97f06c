#pragma once

// Keyboard, mouse, touch and gamepad state of the current frame, and the named buttons and axes
// game code reads. Fed by the window runner from SDL events, and by tests and input scripts
// through the Inject* calls; both paths go through the same state, so a script press behaves
// exactly like a real one.
//
// Frame protocol (the runners do this; tests do it by hand):
//   Input::BeginFrame();   // rolls last frame's edges over
//   ... feed events / Inject* ...
//   scene.RunFrame(dt);    // components read GetKeyDown etc.
//
// Edges: GetKeyDown is true in the one frame in which the key went down. A key that goes down and
// up again before the frame runs (a quick tap, a scripted press, xdotool) still reads as down and
// held in that frame, and is released at the next BeginFrame, so no press is ever lost.
//
// Screen positions are in pixels of the drawable, origin at the bottom left, y up (the same
// space as Camera::WorldToScreenPoint).
//
// In a window SDL also reports the first finger on a touch screen as the left mouse button (as
// a phone browser does), so mouse-driven controls work by touch; such a press shows up both as a
// touch and as the mouse. Injected touches do not move the mouse.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

// clang-format off
enum class Key : std::uint8_t {
    Unknown,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Up, Down, Left, Right,
    Space, Escape, Return, Tab, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
    LeftCtrl, RightCtrl, LeftShift, RightShift, LeftAlt, RightAlt,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Minus, Equals, Comma, Period, Slash,
    Count
};
// clang-format on

// Key by its name as scene data and input scripts write it ("Space", "W", "F3", "LeftCtrl",
// "Alpha1"); Key::Unknown for a name that is not a key.
Key KeyFromName(std::string_view name);
std::string_view KeyName(Key key);

enum class MouseButton : std::uint8_t { Left, Right, Middle, Count };

enum class TouchPhase : std::uint8_t { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    std::int64_t fingerId = 0;  // stable while the finger is down
    Vector2 position;           // pixels, origin bottom left
    Vector2 deltaPosition;      // movement since last frame, pixels
    TouchPhase phase = TouchPhase::Began;
};

// clang-format off
enum class GamepadButton : std::uint8_t {
    A, B, X, Y, Back, Start, LeftShoulder, RightShoulder, LeftStick, RightStick,
    DPadUp, DPadDown, DPadLeft, DPadRight, Count
};
// clang-format on

// A pad button by its name as input scripts write it ("A", "Start", "DPadUp", "LeftShoulder");
// GamepadButton::Count for a name that is not one.
GamepadButton GamepadButtonFromName(std::string_view name);
std::string_view GamepadButtonName(GamepadButton b);

// What one Inject* call (or ReleaseAll) did, as a recorder sees it (engine/app/Replay.h). A key
// tap shows as its down and its up.
enum class InjectionKind : std::uint8_t {
    KeyDown, KeyUp, MouseButton, MousePosition, MouseScroll, MousePresent, Touch,
    GamepadConnected, GamepadButton, GamepadStick, Text, ReleaseAll
};

struct Injection {
    InjectionKind kind = InjectionKind::KeyDown;
    int code = 0;  // the key, mouse button or gamepad slot
    int sub = 0;   // the touch phase or the gamepad button
    bool down = false;  // pressed, present or connected
    std::int64_t fingerId = 0;
    Vector2 value{};          // pixels, scroll steps or the stick
    std::string_view text{};  // typed text; valid only during the call
};

class Input {
public:
    static constexpr int kMaxGamepads = 4;

    // ---- keys ----
    static bool GetKey(Key key);      // held
    static bool GetKeyDown(Key key);  // went down this frame
    static bool GetKeyUp(Key key);    // went up this frame
    static bool AnyKeyDown();         // any key, mouse button or gamepad button went down

    // ---- named buttons ----
    // "Fire1": left mouse button, left Ctrl, gamepad A.   "Fire2": right mouse, left Alt, gamepad
    // B. "Fire3": middle mouse, left Shift, gamepad X.        "Jump": Space, gamepad Y. "Submit":
    // Return, Space, gamepad A.                  "Cancel": Escape, gamepad B. An unknown name logs
    // an error (once per name) and reads as not pressed.
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);

    // ---- axes ----
    // "Horizontal": A/D and Left/Right keys, gamepad left stick x. "Vertical": S/W and
    // Down/Up, left stick y. -1..1; keys win over the stick when held. Unknown names read 0.
    static float GetAxisRaw(std::string_view name);

    // ---- mouse ----
    static bool GetMouseButton(MouseButton b);
    static bool GetMouseButtonDown(MouseButton b);
    static bool GetMouseButtonUp(MouseButton b);
    static Vector2 MousePosition();     // pixels, origin bottom left
    static Vector2 MouseScrollDelta();  // wheel steps this frame, y up
    static bool MousePresent();         // the pointer is over the window

    // ---- touch ----
    // Touches of this frame in the order the fingers went down. An Ended/Canceled touch is
    // listed for exactly one frame, then dropped. A touch that began and ended before the frame
    // ran is listed as Began in this frame and Ended in the next.
    static int TouchCount();
    static const Touch& GetTouch(int index);
    static const std::vector<Touch>& Touches();

    // ---- gamepads ----
    // Pads plugged in while running appear at once; unplugged ones vanish. Buttons and the stick
    // read across every connected pad (one player).
    static int GamepadCount();
    static bool GetGamepadButton(GamepadButton b);
    static bool GetGamepadButtonDown(GamepadButton b);
    // Left stick, -1..1 each, y up, after the dead zone; the pad with the largest deflection wins.
    static Vector2 GamepadLeftStick();

    // ---- text ----
    // UTF-8 text typed this frame (SDL text input or InjectText), for text fields.
    static const std::string& InputString();
    // Clipboard: the system clipboard in a window, an in-process one headless.
    static std::string GetClipboard();
    static void SetClipboard(std::string_view text);

    // ---- injection: tests, input scripts, and the SDL event feed ----
    static void InjectKeyDown(Key key);
    static void InjectKeyUp(Key key);
    // Down in this frame, released at the next BeginFrame.
    static void InjectKeyTap(Key key);
    static void InjectMouseButton(MouseButton b, bool down);
    static void InjectMousePosition(Vector2 pixels);
    static void InjectMouseScroll(Vector2 steps);
    static void InjectMousePresent(bool present);
    // A finger id goes down (Began), moves (Moved) and lifts (Ended / Canceled).
    static void InjectTouch(std::int64_t fingerId, Vector2 pixels, TouchPhase phase);
    static void InjectGamepadConnected(int slot, bool connected);
    static void InjectGamepadButton(int slot, GamepadButton b, bool down);
    static void InjectGamepadStick(int slot, Vector2 leftStick);
    static void InjectText(std::string_view utf8);
    // Everything released (focus lost, scene reset): up edges this frame for what was held.
    static void ReleaseAll();

    // ---- frame protocol ----
    static void BeginFrame();
    // Back to nothing pressed, no pads, no touches, no history (tests, runner start).
    static void Reset();
    // Where the clipboard lives; the window runner points these at SDL's clipboard.
    using ClipboardGet = std::string (*)();
    using ClipboardSet = void (*)(std::string_view);
    static void SetClipboardBackend(ClipboardGet get, ClipboardSet set);

    // One observer sees every injection as it is applied (null: none). A recorder turns it on
    // only while a window's events are read, so what a script or a bot injects is not recorded.
    using InjectionObserver = void (*)(const Injection&, void* user);
    static void SetInjectionObserver(InjectionObserver observer, void* user);
    // Applies a recorded injection as the call it came from.
    static void Apply(const Injection& injection);
};

}  // namespace engine
