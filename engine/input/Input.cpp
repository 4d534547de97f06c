/*
 * Turns a stream of injected events into input state that holds still for a frame, and answers
 * queries from it. The Inject* calls change one State reached through S(), the getters read it,
 * and BeginFrame ages it: edges, scroll and text are cleared, held-back releases take effect and
 * finished touches drop out. That makes the order binding: a key injected just before BeginFrame
 * stays held but loses its down edge before a getter can see it. Buttons of keys, mouse and pads
 * share ButtonState, while touches have their own phases with the same hold-back for quick taps.
 */
#include "engine/input/Input.h"

#include <array>
#include <cassert>

#include "engine/core/Log.h"

namespace engine {
namespace {

// One digital control. A release in the frame of the press is held back to the next frame so
// that a quick tap is seen as down (and held) once rather than not at all.
struct ButtonState {
    bool held = false;
    bool down = false;
    bool up = false;
    // True only while held and down are both true, since Release sets it in just that case and
    // Roll clears it along with down.
    bool releasePending = false;

    void Press() {
        if (releasePending) {
            releasePending = false;  // pressed again before the held-back release happened
            return;
        }
        // A repeated press of a control already held makes no second down edge.
        if (held) return;
        held = true;
        down = true;
    }
    void Release() {
        if (!held || releasePending) return;
        if (down) {
            releasePending = true;
            return;
        }
        held = false;
        up = true;
    }
    // Runs once per frame and ends the edges of the frame before. Both flags are cleared first so
    // that the up made from a held-back release survives. A tap thus reads held and down in frame
    // 1, only up in frame 2, and nothing in frame 3.
    void Roll() {
        down = false;
        up = false;
        if (releasePending) {
            releasePending = false;
            held = false;
            up = true;
        }
    }
};

constexpr int kKeyCount = static_cast<int>(Key::Count);
constexpr int kMouseCount = static_cast<int>(MouseButton::Count);
constexpr int kPadButtonCount = static_cast<int>(GamepadButton::Count);

struct Gamepad {
    bool connected = false;
    std::array<ButtonState, kPadButtonCount> buttons{};
    Vector2 stick;
};

// Entry i belongs to State::touches[i], so the two vectors must be pushed to, compacted and
// cleared together.
struct TouchExtra {
    Vector2 frameStart;       // position at the start of the frame, for deltaPosition
    bool endPending = false;  // lifted in the frame it began: Ended shows next frame
    TouchPhase endPhase = TouchPhase::Ended;
};

struct State {
    std::array<ButtonState, kKeyCount> keys{};
    std::array<ButtonState, kMouseCount> mouse{};
    std::array<Gamepad, Input::kMaxGamepads> pads{};
    Vector2 mousePosition;
    Vector2 scroll;
    bool mousePresent = false;
    std::vector<Touch> touches;
    std::vector<TouchExtra> touchExtra;
    std::string text;
    std::string clipboard;
    // Unknown button names already logged. Reset leaves this list alone, so a name is not logged
    // again after it.
    std::vector<std::string> warnedNames;
    // Set by every press and release: until then no button has an edge (down, up, or a release
    // held back) to roll over, so a frame without any costs no walk of every key.
    bool edgesPending = false;

    // Room for the usual load up front: allocation for touches starts only with a 17th in the
    // list.
    State() {
        touches.reserve(16);
        touchExtra.reserve(16);
        text.reserve(64);
    }
};

// The one shared state, built on first use, so a caller does not depend on the initialization
// order of globals.
State& S() {
    static State s;
    return s;
}

// Both live outside State, so Reset does not disconnect the clipboard backend.
Input::ClipboardGet clipboardGet = nullptr;
Input::ClipboardSet clipboardSet = nullptr;

// clang-format off
constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "Unknown",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S",
    "T", "U", "V", "W", "X", "Y", "Z",
    "Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4", "Alpha5", "Alpha6", "Alpha7", "Alpha8", "Alpha9",
    "Up", "Down", "Left", "Right",
    "Space", "Escape", "Return", "Tab", "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown",
    "LeftCtrl", "RightCtrl", "LeftShift", "RightShift", "LeftAlt", "RightAlt",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "Minus", "Equals", "Comma", "Period", "Slash",
};
// clang-format on

constexpr MouseButton kNoMouse = MouseButton::Count;
constexpr GamepadButton kNoPad = GamepadButton::Count;

// One row of the binding table. Key::Unknown, kNoMouse and kNoPad mark a source the button does
// not have; AnySource must skip them, as the two Count values would index past the arrays.
struct NamedButton {
    std::string_view name;
    Key key1, key2;
    MouseButton mouse;
    GamepadButton pad;
};

constexpr NamedButton kNamedButtons[] = {
    {"Fire1", Key::LeftCtrl, Key::Unknown, MouseButton::Left, GamepadButton::A},
    {"Fire2", Key::LeftAlt, Key::Unknown, MouseButton::Right, GamepadButton::B},
    {"Fire3", Key::LeftShift, Key::Unknown, MouseButton::Middle, GamepadButton::X},
    {"Jump", Key::Space, Key::Unknown, kNoMouse, GamepadButton::Y},
    {"Submit", Key::Return, Key::Space, kNoMouse, GamepadButton::A},
    {"Cancel", Key::Escape, Key::Unknown, kNoMouse, GamepadButton::B},
};

const ButtonState& KeyState(Key k) { return S().keys[static_cast<int>(k)]; }

// The caller must pass a real button: b indexes the array unchecked, so GamepadButton::Count has
// to be ruled out first.
template <class Pred>
bool AnyPadButton(GamepadButton b, Pred pred) {
    for (const Gamepad& p : S().pads)
        if (p.connected && pred(p.buttons[static_cast<int>(b)])) return true;
    return false;
}

// Any source of the named button satisfying pred; null binding for an unknown name.
const NamedButton* FindNamed(std::string_view name) {
    for (const NamedButton& n : kNamedButtons)
        if (n.name == name) return &n;
    State& s = S();
    // Game code may ask for the same wrong name every frame, so a name is logged only when it is
    // not in this list yet. The match is exact: "fire1" is unknown although "Fire1" exists.
    for (const std::string& w : s.warnedNames)
        if (w == name) return nullptr;
    s.warnedNames.emplace_back(name);
    Log::Error("Input: no button named '" + std::string(name) +
               "' (known: Fire1 Fire2 Fire3 Jump Submit Cancel); it reads as not pressed");
    return nullptr;
}

// Tests the sources one by one with the same predicate, so held, down and up queries share this
// walk. A true result may come from any one source; it does not say that the others agree.
template <class Pred>
bool AnySource(const NamedButton& n, Pred pred) {
    if (n.key1 != Key::Unknown && pred(KeyState(n.key1))) return true;
    if (n.key2 != Key::Unknown && pred(KeyState(n.key2))) return true;
    if (n.mouse != kNoMouse && pred(S().mouse[static_cast<int>(n.mouse)])) return true;
    if (n.pad != kNoPad && AnyPadButton(n.pad, pred)) return true;
    return false;
}

// Key::Unknown is refused too, so slot 0 of the key array never gets pressed and an unrecognized
// key name reads as not pressed.
bool ValidKey(Key k) { return k != Key::Unknown && static_cast<int>(k) < kKeyCount; }
// A bad slot stops a build with asserts on; with NDEBUG it returns false and the caller ignores
// the event.
bool ValidSlot(int slot) {
    assert(slot >= 0 && slot < Input::kMaxGamepads);
    return slot >= 0 && slot < Input::kMaxGamepads;
}

// Index of the finger's touch that is still down, or -1.
int FindActiveTouch(std::int64_t id) {
    const State& s = S();
    // Searches from the newest back, because one finger id can be listed twice: a touch that ended
    // this frame and a new one begun since. The newest entry decides, as a new one is pushed only
    // once the earlier one is finished.
    for (int i = static_cast<int>(s.touches.size()) - 1; i >= 0; --i) {
        const Touch& t = s.touches[i];
        if (t.fingerId != id) continue;
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) return -1;
        // The phase still shows Began here, but the finger has lifted. Treating it as gone lets a
        // second quick tap with the same id start its own touch in the same frame.
        if (s.touchExtra[i].endPending) return -1;
        return i;
    }
    return -1;
}

// Limits each axis by itself, not the length: (2, 0.5) becomes (1, 0.5), and a full diagonal (1,
// 1) stays longer than 1.
Vector2 Clamp1(Vector2 v) {
    return {Mathf::Clamp(v.x, -1.0f, 1.0f), Mathf::Clamp(v.y, -1.0f, 1.0f)};
}

}  // namespace

// The table is in enum order, so the index found is the key's value; a new key needs its name at
// the same place in kKeyNames.
Key KeyFromName(std::string_view name) {
    for (int i = 1; i < kKeyCount; ++i)
        if (kKeyNames[i] == name) return static_cast<Key>(i);
    return Key::Unknown;
}

std::string_view KeyName(Key key) {
    int i = static_cast<int>(key);
    return i >= 0 && i < kKeyCount ? kKeyNames[i] : kKeyNames[0];
}

namespace {
constexpr std::array<std::string_view, static_cast<std::size_t>(GamepadButton::Count)>
    kPadButtonNames = {"A",         "B",        "X",        "Y",         "Back",
                       "Start",     "LeftShoulder", "RightShoulder", "LeftStick", "RightStick",
                       "DPadUp",    "DPadDown", "DPadLeft", "DPadRight"};
}  // namespace

GamepadButton GamepadButtonFromName(std::string_view name) {
    for (std::size_t i = 0; i < kPadButtonNames.size(); ++i)
        if (kPadButtonNames[i] == name) return static_cast<GamepadButton>(i);
    return GamepadButton::Count;
}

// Count and anything beyond it give "?", which GamepadButtonFromName turns back into Count.
std::string_view GamepadButtonName(GamepadButton b) {
    const auto i = static_cast<std::size_t>(b);
    return i < kPadButtonNames.size() ? kPadButtonNames[i] : std::string_view("?");
}

bool Input::GetKey(Key key) { return ValidKey(key) && KeyState(key).held; }
bool Input::GetKeyDown(Key key) { return ValidKey(key) && KeyState(key).down; }
bool Input::GetKeyUp(Key key) { return ValidKey(key) && KeyState(key).up; }

bool Input::AnyKeyDown() {
    const State& s = S();
    // A down flag can be set only while edgesPending is, so an idle frame skips the whole search.
    if (!s.edgesPending) return false;
    for (const ButtonState& b : s.keys)
        if (b.down) return true;
    for (const ButtonState& b : s.mouse)
        if (b.down) return true;
    for (const Gamepad& p : s.pads)
        if (p.connected)
            for (const ButtonState& b : p.buttons)
                if (b.down) return true;
    return false;
}

bool Input::GetButton(std::string_view name) {
    const NamedButton* n = FindNamed(name);
    return n && AnySource(*n, [](const ButtonState& b) { return b.held; });
}

bool Input::GetButtonDown(std::string_view name) {
    const NamedButton* n = FindNamed(name);
    return n && AnySource(*n, [](const ButtonState& b) { return b.down; });
}

// With left Ctrl and the left mouse button both held, letting go of Ctrl alone gives no up for
// "Fire1", because the mouse still holds it. A source released and pressed again in one frame is
// held, so it gives none either.
bool Input::GetButtonUp(std::string_view name) {
    const NamedButton* n = FindNamed(name);
    // Up only when the last of its sources lets go.
    return n && AnySource(*n, [](const ButtonState& b) { return b.up; }) &&
           !AnySource(*n, [](const ButtonState& b) { return b.held; });
}

float Input::GetAxisRaw(std::string_view name) {
    auto keys = [](Key negA, Key negB, Key posA, Key posB) {
        float v = 0.0f;
        if (GetKey(posA) || GetKey(posB)) v += 1.0f;
        if (GetKey(negA) || GetKey(negB)) v -= 1.0f;
        return v;
    };
    if (name == "Horizontal") {
        // Tests for held keys rather than for a nonzero result: with A and D both down the keys
        // cancel to 0, and that 0 is returned instead of the stick's value.
        bool held = GetKey(Key::A) || GetKey(Key::D) || GetKey(Key::Left) || GetKey(Key::Right);
        return held ? keys(Key::A, Key::Left, Key::D, Key::Right) : GamepadLeftStick().x;
    }
    if (name == "Vertical") {
        bool held = GetKey(Key::S) || GetKey(Key::W) || GetKey(Key::Down) || GetKey(Key::Up);
        return held ? keys(Key::S, Key::Down, Key::W, Key::Up) : GamepadLeftStick().y;
    }
    return 0.0f;
}

bool Input::GetMouseButton(MouseButton b) {
    return b < MouseButton::Count && S().mouse[static_cast<int>(b)].held;
}
bool Input::GetMouseButtonDown(MouseButton b) {
    return b < MouseButton::Count && S().mouse[static_cast<int>(b)].down;
}
bool Input::GetMouseButtonUp(MouseButton b) {
    return b < MouseButton::Count && S().mouse[static_cast<int>(b)].up;
}
Vector2 Input::MousePosition() { return S().mousePosition; }
Vector2 Input::MouseScrollDelta() { return S().scroll; }
bool Input::MousePresent() { return S().mousePresent; }

int Input::TouchCount() { return static_cast<int>(S().touches.size()); }
// The reference points into the live list, so use it before the next InjectTouch or BeginFrame,
// which may move or overwrite the entry. With asserts off, a bad index gives a default touch with
// finger id 0 and phase Began; check TouchCount first.
const Touch& Input::GetTouch(int index) {
    static const Touch none{};
    const auto& t = S().touches;
    assert(index >= 0 && index < static_cast<int>(t.size()));
    return index >= 0 && index < static_cast<int>(t.size()) ? t[index] : none;
}
const std::vector<Touch>& Input::Touches() { return S().touches; }

int Input::GamepadCount() {
    int n = 0;
    for (const Gamepad& p : S().pads) n += p.connected ? 1 : 0;
    return n;
}
bool Input::GetGamepadButton(GamepadButton b) {
    return b < GamepadButton::Count && AnyPadButton(b, [](const ButtonState& s) { return s.held; });
}
bool Input::GetGamepadButtonDown(GamepadButton b) {
    return b < GamepadButton::Count && AnyPadButton(b, [](const ButtonState& s) { return s.down; });
}
// Compares squared lengths, which order the same as lengths and need no root: (0.6, 0.6) gives
// 0.72 and beats (0.8, 0) with 0.64. On a tie the lower slot wins, and with no pad or only
// centered sticks the result is zero.
Vector2 Input::GamepadLeftStick() {
    Vector2 best;
    float bestSq = 0.0f;
    for (const Gamepad& p : S().pads) {
        if (!p.connected) continue;
        float sq = p.stick.x * p.stick.x + p.stick.y * p.stick.y;
        if (sq > bestSq) {
            bestSq = sq;
            best = p.stick;
        }
    }
    return best;
}

const std::string& Input::InputString() { return S().text; }
std::string Input::GetClipboard() { return clipboardGet ? clipboardGet() : S().clipboard; }
void Input::SetClipboard(std::string_view text) {
    if (clipboardSet)
        clipboardSet(text);
    else
        S().clipboard.assign(text);
}
// Pass both functions or two nulls. Each clipboard call tests only its own pointer, so with one
// null, reads and writes would go to different stores.
void Input::SetClipboardBackend(ClipboardGet get, ClipboardSet set) {
    clipboardGet = get;
    clipboardSet = set;
}

namespace {
Input::InjectionObserver gObserver = nullptr;
void* gObserverUser = nullptr;

// Inject* calls come here before they check their arguments, so the observer also sees events that
// are then ignored, such as a button on an unplugged pad.
inline void Observe(const Injection& injection) {
    if (gObserver) gObserver(injection, gObserverUser);
}
}  // namespace

void Input::SetInjectionObserver(InjectionObserver observer, void* user) {
    gObserver = observer;
    gObserverUser = user;
}

// Goes through the public calls, so replayed events are checked like live ones and are reported to
// the observer again if one is set. Which of code, sub, down and value count depends on the kind;
// the fields must be filled as the matching Inject* call fills them.
void Input::Apply(const Injection& j) {
    switch (j.kind) {
        case InjectionKind::KeyDown:
            return InjectKeyDown(static_cast<Key>(j.code));
        case InjectionKind::KeyUp:
            return InjectKeyUp(static_cast<Key>(j.code));
        case InjectionKind::MouseButton:
            return InjectMouseButton(static_cast<MouseButton>(j.code), j.down);
        case InjectionKind::MousePosition:
            return InjectMousePosition(j.value);
        case InjectionKind::MouseScroll:
            return InjectMouseScroll(j.value);
        case InjectionKind::MousePresent:
            return InjectMousePresent(j.down);
        case InjectionKind::Touch:
            return InjectTouch(j.fingerId, j.value, static_cast<TouchPhase>(j.sub));
        case InjectionKind::GamepadConnected:
            return InjectGamepadConnected(j.code, j.down);
        case InjectionKind::GamepadButton:
            return InjectGamepadButton(j.code, static_cast<GamepadButton>(j.sub), j.down);
        case InjectionKind::GamepadStick:
            return InjectGamepadStick(j.code, j.value);
        case InjectionKind::Text:
            return InjectText(j.text);
        case InjectionKind::ReleaseAll:
            return ReleaseAll();
    }
}

void Input::InjectKeyDown(Key key) {
    Observe({.kind = InjectionKind::KeyDown, .code = static_cast<int>(key)});
    if (!ValidKey(key)) return;
    S().keys[static_cast<int>(key)].Press();
    // Needed after every Press or Release: without it BeginFrame skips the roll, and the down edge
    // would stay true in later frames.
    S().edgesPending = true;
}
void Input::InjectKeyUp(Key key) {
    Observe({.kind = InjectionKind::KeyUp, .code = static_cast<int>(key)});
    if (!ValidKey(key)) return;
    S().keys[static_cast<int>(key)].Release();
    S().edgesPending = true;
}
// The release meets the fresh down edge and is held back. If the key was already held from an
// earlier frame there is no such edge, so the tap just releases it at once.
void Input::InjectKeyTap(Key key) {
    InjectKeyDown(key);
    InjectKeyUp(key);
}
void Input::InjectMouseButton(MouseButton b, bool down) {
    Observe({.kind = InjectionKind::MouseButton, .code = static_cast<int>(b), .down = down});
    if (b >= MouseButton::Count) return;
    ButtonState& s = S().mouse[static_cast<int>(b)];
    down ? s.Press() : s.Release();
    S().edgesPending = true;
}
void Input::InjectMousePosition(Vector2 pixels) {
    Observe({.kind = InjectionKind::MousePosition, .value = pixels});
    S().mousePosition = pixels;
    // A position implies a pointer, so a script that only moves the mouse need not call
    // InjectMousePresent.
    S().mousePresent = true;
}
void Input::InjectMouseScroll(Vector2 steps) {
    Observe({.kind = InjectionKind::MouseScroll, .value = steps});
    // Adds up, as several wheel events can arrive in one frame: steps of 1 and 2 read as 3.
    S().scroll = S().scroll + steps;
}
void Input::InjectMousePresent(bool present) {
    Observe({.kind = InjectionKind::MousePresent, .down = present});
    S().mousePresent = present;
}

// A finger that is already down treats Began like a move, so a doubled begin does not list it
// twice.
void Input::InjectTouch(std::int64_t fingerId, Vector2 pixels, TouchPhase phase) {
    Observe({.kind = InjectionKind::Touch,
             .sub = static_cast<int>(phase),
             .fingerId = fingerId,
             .value = pixels});
    State& s = S();
    int i = FindActiveTouch(fingerId);
    switch (phase) {
        case TouchPhase::Began:
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            if (i < 0) {
                // A move without a begin (the begin was lost) starts the touch here.
                s.touches.push_back({fingerId, pixels, {}, TouchPhase::Began});
                s.touchExtra.push_back({pixels, false, TouchPhase::Ended});
                return;
            }
            s.touches[i].position = pixels;
            // Measured from the start of the frame, not from the previous event: from x = 10,
            // moves to 14 and then 20 give a delta of 10, not 6.
            s.touches[i].deltaPosition = pixels - s.touchExtra[i].frameStart;
            // Began must survive a move in the same frame, or readers would miss the start of the
            // touch. A report at the unchanged position leaves a resting finger Stationary.
            if (s.touches[i].phase != TouchPhase::Began && !(pixels == s.touchExtra[i].frameStart))
                s.touches[i].phase = TouchPhase::Moved;
            return;
        case TouchPhase::Ended:
        case TouchPhase::Canceled:
            if (i < 0) return;  // lift of a finger we never saw
            s.touches[i].position = pixels;
            s.touches[i].deltaPosition = pixels - s.touchExtra[i].frameStart;
            // Ending it now would overwrite Began before a frame has shown it, so the lift is
            // stored and BeginFrame applies it.
            if (s.touches[i].phase == TouchPhase::Began) {
                s.touchExtra[i].endPending = true;
                s.touchExtra[i].endPhase = phase;
            } else {
                s.touches[i].phase = phase;
            }
            return;
    }
}

void Input::InjectGamepadConnected(int slot, bool connected) {
    Observe({.kind = InjectionKind::GamepadConnected, .code = slot, .down = connected});
    if (!ValidSlot(slot)) return;
    Gamepad& p = S().pads[slot];
    // A second connect report for the same pad must not disturb its buttons and stick.
    if (p.connected == connected) return;
    if (!connected) {
        // Wipes the slot, so buttons held on the pad just stop being held, with no up edge, and a
        // pad plugged in later starts with nothing pressed.
        p = Gamepad{};
        return;
    }
    p.connected = true;
}
void Input::InjectGamepadButton(int slot, GamepadButton b, bool down) {
    Observe({.kind = InjectionKind::GamepadButton,
             .code = slot,
             .sub = static_cast<int>(b),
             .down = down});
    if (!ValidSlot(slot) || b >= GamepadButton::Count) return;
    Gamepad& p = S().pads[slot];
    if (!p.connected) return;
    ButtonState& s = p.buttons[static_cast<int>(b)];
    down ? s.Press() : s.Release();
    S().edgesPending = true;
}
void Input::InjectGamepadStick(int slot, Vector2 leftStick) {
    Observe({.kind = InjectionKind::GamepadStick, .code = slot, .value = leftStick});
    if (!ValidSlot(slot)) return;
    Gamepad& p = S().pads[slot];
    if (p.connected) p.stick = Clamp1(leftStick);
}
void Input::InjectText(std::string_view utf8) {
    Observe({.kind = InjectionKind::Text, .text = utf8});
    S().text.append(utf8);
}

// Observed as a single event: the buttons are released directly, not through InjectKeyUp and the
// like, so no separate key-ups are reported. Controls pressed in this same frame keep their down
// edge and go up in the next one.
void Input::ReleaseAll() {
    Observe({.kind = InjectionKind::ReleaseAll});
    State& s = S();
    s.edgesPending = true;
    for (ButtonState& b : s.keys) b.Release();
    for (ButtonState& b : s.mouse) b.Release();
    for (Gamepad& p : s.pads) {
        for (ButtonState& b : p.buttons) b.Release();
        p.stick = {};
    }
    for (std::size_t i = 0; i < s.touches.size(); ++i) {
        if (s.touches[i].phase == TouchPhase::Ended || s.touches[i].phase == TouchPhase::Canceled)
            continue;
        // As with a lift, a touch new in this frame still shows Began and turns Canceled at the
        // next BeginFrame.
        if (s.touches[i].phase == TouchPhase::Began) {
            s.touchExtra[i].endPending = true;
            s.touchExtra[i].endPhase = TouchPhase::Canceled;
        } else {
            s.touches[i].phase = TouchPhase::Canceled;
        }
    }
}

void Input::BeginFrame() {
    State& s = S();
    if (s.edgesPending) {
        // A release held back becomes this frame's up, which the next frame rolls away.
        bool ups = false;
        // Notes whether any control has an up edge after its roll, since that edge needs one more
        // roll to clear.
        const auto roll = [&ups](ButtonState& b) {
            b.Roll();
            ups |= b.up;
        };
        for (ButtonState& b : s.keys) roll(b);
        for (ButtonState& b : s.mouse) roll(b);
        for (Gamepad& p : s.pads)
            for (ButtonState& b : p.buttons) roll(b);
        // Down edges are all gone at this point, so only new ups can keep the flag set. After a
        // tap it stays true for one more frame and then drops to false.
        s.edgesPending = ups;
    }
    s.scroll = {};
    s.text.clear();

    // Compacts both lists in place and keeps their order. kept never passes i, so a write cannot
    // hit an entry that is still to be read.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < s.touches.size(); ++i) {
        Touch t = s.touches[i];
        TouchExtra e = s.touchExtra[i];
        // Already shown as finished during the last frame, so it is dropped here.
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) continue;
        // A quick tap's stored ending appears now, one frame after its Began, and the entry is
        // dropped at the following BeginFrame.
        if (e.endPending) {
            t.phase = e.endPhase;
            e.endPending = false;
        } else {
            t.phase = TouchPhase::Stationary;
        }
        t.deltaPosition = {};
        // The new base for deltaPosition; it has to be the position after last frame's moves, or
        // those would be counted twice.
        e.frameStart = t.position;
        s.touches[kept] = t;
        s.touchExtra[kept] = e;
        ++kept;
    }
    s.touches.resize(kept);
    s.touchExtra.resize(kept);
}

// Discards the state without making up edges, unlike ReleaseAll. The clipboard backend, the
// observer and the list of logged button names stay as they are.
void Input::Reset() {
    State& s = S();
    s.edgesPending = false;
    s.keys = {};
    s.mouse = {};
    s.pads = {};
    s.mousePosition = {};
    s.scroll = {};
    s.mousePresent = false;
    s.touches.clear();
    s.touchExtra.clear();
    s.text.clear();
    s.clipboard.clear();
}

}  // namespace engine
