/*
 * Checks the engine's input state by injecting events and reading the queries back within
 * simulated frames. Injected events show at once, and BeginFrame rolls the state over: it drops
 * the last frame's edges, text and scroll and applies releases that were held back. Input is one
 * static, process-wide state, so the fixture resets it before and after each test. Most tests
 * follow one pattern: begin a frame, inject, query, begin the next frame and query again.
 */
#include "engine/input/Input.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"

using namespace engine;

namespace {

class InputTest : public ::testing::Test {
protected:
    InputTest() { Input::Reset(); }
    ~InputTest() override { Input::Reset(); }
};

// The expected answers for one key within one frame; down and up can both be true.
struct Edges {
    bool down, held, up;
};

// Reading does not consume an edge, so a test may check the same key again in the same frame. The
// text in when tells which step failed.
void ExpectKey(Key k, Edges e, const char* when) {
    EXPECT_EQ(Input::GetKeyDown(k), e.down) << when;
    EXPECT_EQ(Input::GetKey(k), e.held) << when;
    EXPECT_EQ(Input::GetKeyUp(k), e.up) << when;
}

// A press counts as held from its first frame, while a release clears held in the very frame that
// shows the up edge.
TEST_F(InputTest, KeyEdgesLastOneFrame) {
    Input::BeginFrame();
    Input::InjectKeyDown(Key::Space);
    ExpectKey(Key::Space, {true, true, false}, "frame of the press");
    EXPECT_TRUE(Input::AnyKeyDown());
    Input::BeginFrame();
    ExpectKey(Key::Space, {false, true, false}, "held");
    EXPECT_FALSE(Input::AnyKeyDown());
    Input::InjectKeyDown(Key::Space);  // key repeat while held is not a new press
    ExpectKey(Key::Space, {false, true, false}, "repeat");
    Input::BeginFrame();
    Input::InjectKeyUp(Key::Space);
    ExpectKey(Key::Space, {false, false, true}, "frame of the release");
    Input::BeginFrame();
    ExpectKey(Key::Space, {false, false, false}, "after");
    ExpectKey(Key::W, {false, false, false}, "another key");
}

// When press and release fall in one frame, the release waits for the next. Applied at once, it
// would leave held false in the only frame of the tap, and code that polls held would miss it.
TEST_F(InputTest, ATapWithinOneFrameIsNotLost) {
    Input::BeginFrame();
    Input::InjectKeyDown(Key::Return);
    Input::InjectKeyUp(Key::Return);
    ExpectKey(Key::Return, {true, true, false}, "tap frame");
    Input::BeginFrame();
    ExpectKey(Key::Return, {false, false, true}, "next frame");
    Input::BeginFrame();
    ExpectKey(Key::Return, {false, false, false}, "after");

    // A scripted tap gives the same result as a down and an up injected together.
    Input::InjectKeyTap(Key::F3);
    ExpectKey(Key::F3, {true, true, false}, "scripted tap");
    // Pressed again before the held-back release: it just stays held.
    Input::InjectKeyDown(Key::F3);
    Input::BeginFrame();
    // The second press cancelled the waiting release, so no up edge shows and the key remains
    // held.
    ExpectKey(Key::F3, {false, true, false}, "pressed again");
}

// Every source's edges roll over, however many quiet frames came before: a tap held back to the
// next frame shows its up there and is gone after, and a frame without a press sees none.
TEST_F(InputTest, EverySourcesTapRollsOverAfterQuietFrames) {
    // Plain function pointers are enough because the lambdas capture nothing; this lets keys,
    // mouse and pad share one loop.
    struct Source {
        const char* name;
        void (*press)(bool down);
        bool (*down)();
        bool (*held)();
        bool (*up)();
    };
    // The pad's release is read through the named button Fire3, which pad button X feeds.
    const Source sources[] = {
        {"key", [](bool d) { d ? Input::InjectKeyDown(Key::Tab) : Input::InjectKeyUp(Key::Tab); },
         [] { return Input::GetKeyDown(Key::Tab); }, [] { return Input::GetKey(Key::Tab); },
         [] { return Input::GetKeyUp(Key::Tab); }},
        {"mouse", [](bool d) { Input::InjectMouseButton(MouseButton::Right, d); },
         [] { return Input::GetMouseButtonDown(MouseButton::Right); },
         [] { return Input::GetMouseButton(MouseButton::Right); },
         [] { return Input::GetMouseButtonUp(MouseButton::Right); }},
        {"pad", [](bool d) { Input::InjectGamepadButton(1, GamepadButton::X, d); },
         [] { return Input::GetGamepadButtonDown(GamepadButton::X); },
         [] { return Input::GetGamepadButton(GamepadButton::X); }, [] { return Input::GetButtonUp("Fire3"); }},
    };
    // Presses on a pad that is not connected are ignored, so the pad row needs this first.
    Input::InjectGamepadConnected(1, true);
    for (const Source& src : sources) {
        // Three frames without input come first, so the tap must work from a state that has
        // already settled.
        for (int i = 0; i < 3; ++i) Input::BeginFrame();
        EXPECT_FALSE(Input::AnyKeyDown()) << src.name;
        src.press(true);
        src.press(false);
        EXPECT_TRUE(Input::AnyKeyDown()) << src.name;
        EXPECT_TRUE(src.down() && src.held() && !src.up()) << src.name << ": the tap's frame";
        Input::BeginFrame();
        EXPECT_TRUE(!src.down() && !src.held() && src.up()) << src.name << ": the next frame";
        EXPECT_FALSE(Input::AnyKeyDown()) << src.name;
        Input::BeginFrame();
        EXPECT_TRUE(!src.down() && !src.held() && !src.up()) << src.name << ": after";
    }
}

// Unlike a tap, the key was already held from an earlier frame, so its release takes effect at
// once. The new press then adds a down edge in the same frame and the key ends up held.
TEST_F(InputTest, ReleaseAndPressInOneFrameShowBothEdges) {
    Input::InjectKeyDown(Key::A);
    Input::BeginFrame();
    Input::InjectKeyUp(Key::A);
    Input::InjectKeyDown(Key::A);
    ExpectKey(Key::A, {true, true, true}, "up and down again");
}

// Each row presses a single source of a named button, so a broken binding shows up even when the
// button's other sources still work.
TEST_F(InputTest, NamedButtonsReadEachOfTheirSources) {
    struct Case {
        const char* name;
        void (*press)(bool down);
    };
    const Case cases[] = {
        {"Fire1", [](bool d) { Input::InjectMouseButton(MouseButton::Left, d); }},
        {"Fire1",
         [](bool d) {
             d ? Input::InjectKeyDown(Key::LeftCtrl) : Input::InjectKeyUp(Key::LeftCtrl);
         }},
        {"Fire1", [](bool d) { Input::InjectGamepadButton(0, GamepadButton::A, d); }},
        {"Fire2", [](bool d) { Input::InjectMouseButton(MouseButton::Right, d); }},
        {"Jump",
         [](bool d) { d ? Input::InjectKeyDown(Key::Space) : Input::InjectKeyUp(Key::Space); }},
        {"Submit",
         [](bool d) { d ? Input::InjectKeyDown(Key::Return) : Input::InjectKeyUp(Key::Return); }},
        {"Cancel",
         [](bool d) { d ? Input::InjectKeyDown(Key::Escape) : Input::InjectKeyUp(Key::Escape); }},
        {"Cancel", [](bool d) { Input::InjectGamepadButton(1, GamepadButton::B, d); }},
    };
    for (const Case& c : cases) {
        // Without the reset, a button left over from the previous row could answer for this one.
        // It also drops the pads, so they are connected again.
        Input::Reset();
        Input::InjectGamepadConnected(0, true);
        Input::InjectGamepadConnected(1, true);
        Input::BeginFrame();
        c.press(true);
        EXPECT_TRUE(Input::GetButtonDown(c.name)) << c.name;
        EXPECT_TRUE(Input::GetButton(c.name)) << c.name;
        // The press and the release are put in separate frames, since a release in the press's own
        // frame would be held back.
        Input::BeginFrame();
        EXPECT_FALSE(Input::GetButtonDown(c.name)) << c.name;
        EXPECT_TRUE(Input::GetButton(c.name)) << c.name;
        c.press(false);
        EXPECT_TRUE(Input::GetButtonUp(c.name)) << c.name;
        EXPECT_FALSE(Input::GetButton(c.name)) << c.name;
    }
}

// A named button is held while at least one source is. Letting go of the mouse gives no up edge
// while LeftCtrl still holds Fire1; the edge comes with the key's release a frame later.
TEST_F(InputTest, AButtonGoesUpOnlyWhenItsLastSourceLetsGo) {
    Input::InjectMouseButton(MouseButton::Left, true);
    Input::InjectKeyDown(Key::LeftCtrl);
    Input::BeginFrame();
    Input::InjectMouseButton(MouseButton::Left, false);
    EXPECT_FALSE(Input::GetButtonUp("Fire1"));
    EXPECT_TRUE(Input::GetButton("Fire1"));
    Input::BeginFrame();
    Input::InjectKeyUp(Key::LeftCtrl);
    EXPECT_TRUE(Input::GetButtonUp("Fire1"));
}

// Errors are counted per name, not per call: Fire9 is asked for twice but logged once, and fire1
// is the second error because names are case-sensitive. Both answer false.
TEST_F(InputTest, AnUnknownButtonNameIsReportedOnce) {
    LogCapture log;
    EXPECT_FALSE(Input::GetButton("Fire9"));
    EXPECT_FALSE(Input::GetButtonDown("Fire9"));
    EXPECT_FALSE(Input::GetButton("fire1"));
    EXPECT_EQ(log.Errors().size(), 2u);
}

// Touches are listed in order of arrival, and a finger without news in a frame becomes Stationary.
TEST_F(InputTest, TouchesBeginMoveEndAndLeave) {
    Input::BeginFrame();
    Input::InjectTouch(7, {100, 50}, TouchPhase::Began);
    Input::InjectTouch(9, {300, 60}, TouchPhase::Began);
    ASSERT_EQ(Input::TouchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 7);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);

    Input::BeginFrame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    // Two moves in one frame merge into one: the position is the last, and the delta is measured
    // from where the frame began, 120 - 100 = 20 and 55 - 50 = 5.
    Input::InjectTouch(7, {110, 50}, TouchPhase::Moved);
    Input::InjectTouch(7, {120, 55}, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(120, 55));
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(20, 5));  // the whole frame's movement
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Stationary);

    Input::BeginFrame();
    // An ended touch stays listed for the rest of its frame, with its final position, and is
    // removed by the next BeginFrame.
    Input::InjectTouch(7, {125, 55}, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(125, 55));
    Input::BeginFrame();
    ASSERT_EQ(Input::TouchCount(), 1);
    // Finger 9 has moved from index 1 to index 0, so an index does not identify a finger across
    // frames; fingerId does.
    EXPECT_EQ(Input::GetTouch(0).fingerId, 9);
}

// The touch counterpart of a key tap: the end is held back one frame so that Began can be seen,
// and the touch leaves the list one frame after that.
TEST_F(InputTest, AQuickTapShowsBeganThenEnded) {
    Input::BeginFrame();
    Input::InjectTouch(3, {10, 10}, TouchPhase::Began);
    Input::InjectTouch(3, {10, 10}, TouchPhase::Ended);
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    Input::BeginFrame();
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    Input::BeginFrame();
    EXPECT_EQ(Input::TouchCount(), 0);
    // The same finger id may come back as a new touch.
    Input::InjectTouch(3, {20, 20}, TouchPhase::Began);
    EXPECT_EQ(Input::TouchCount(), 1);
    // Lifting a finger that was never down is ignored; a move without a begin starts a touch.
    Input::InjectTouch(99, {0, 0}, TouchPhase::Ended);
    Input::InjectTouch(42, {5, 5}, TouchPhase::Moved);
    // Finger 3 and finger 42; the stray end of finger 99 added nothing.
    ASSERT_EQ(Input::TouchCount(), 2);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);
}

// Pads may sit at any index, and the queries take no index but combine all connected pads.
TEST_F(InputTest, GamepadsComeAndGoWhileRunning) {
    EXPECT_EQ(Input::GamepadCount(), 0);
    Input::InjectGamepadButton(0, GamepadButton::A, true);  // not plugged in: ignored
    EXPECT_FALSE(Input::GetGamepadButton(GamepadButton::A));
    // The count is of pads present, not of the highest index: a pad at 2 alone counts as 1.
    Input::InjectGamepadConnected(2, true);
    EXPECT_EQ(Input::GamepadCount(), 1);
    Input::InjectGamepadStick(2, {0.5f, -0.25f});
    Input::InjectGamepadButton(2, GamepadButton::A, true);
    EXPECT_TRUE(Input::GetGamepadButtonDown(GamepadButton::A));
    EXPECT_EQ(Input::GamepadLeftStick(), Vector2(0.5f, -0.25f));
    Input::InjectGamepadConnected(0, true);
    Input::InjectGamepadStick(0, {0.0f, 0.9f});
    // Pad 2's stick has a length of about 0.56, so pad 0 with 0.9 wins as a whole; the two are not
    // added or mixed by axis.
    EXPECT_EQ(Input::GamepadLeftStick(), Vector2(0.0f, 0.9f));  // the larger deflection
    // Button A on pad 2 is still down when it is unplugged. Disconnecting must clear it, or Fire1
    // would stay held with nothing left to release it.
    Input::InjectGamepadConnected(0, false);
    Input::InjectGamepadConnected(2, false);
    EXPECT_EQ(Input::GamepadCount(), 0);
    EXPECT_EQ(Input::GamepadLeftStick(), Vector2());
    EXPECT_FALSE(Input::GetButton("Fire1"));
    Input::InjectGamepadConnected(2, true);
    EXPECT_FALSE(Input::GetGamepadButton(GamepadButton::A));  // a replugged pad starts clean
}

// A key replaces the stick on its axis instead of adding to it: with 0.3 on the stick, A gives -1
// and not -0.7.
TEST_F(InputTest, AxesPreferKeysOverTheStick) {
    Input::InjectGamepadConnected(0, true);
    Input::InjectGamepadStick(0, {0.3f, -0.6f});
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), 0.3f);
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Vertical"), -0.6f);
    Input::InjectKeyDown(Key::A);
    Input::InjectKeyDown(Key::Up);
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), -1.0f);
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Vertical"), 1.0f);
    Input::InjectKeyDown(Key::Right);  // both ways cancel
    // A and Right sum to 0, and the stick's 0.3 does not come back, because keys are still held on
    // that axis.
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), 0.0f);
    // An unknown axis name reads as 0.
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Nope"), 0.0f);
}

// Keys and buttons held from earlier frames go up at once, while a key pressed in this very frame
// keeps its down edge and is released in the next, as with a tap.
TEST_F(InputTest, ReleaseAllLetsEverythingGo) {
    Input::InjectKeyDown(Key::W);
    Input::InjectMouseButton(MouseButton::Left, true);
    Input::InjectTouch(1, {5, 5}, TouchPhase::Began);
    Input::BeginFrame();
    Input::InjectKeyDown(Key::D);  // pressed in the frame focus is lost: still seen once
    Input::ReleaseAll();
    EXPECT_TRUE(Input::GetKeyUp(Key::W));
    EXPECT_FALSE(Input::GetKey(Key::W));
    EXPECT_TRUE(Input::GetMouseButtonUp(MouseButton::Left));
    EXPECT_TRUE(Input::GetKeyDown(Key::D));
    // The touch is marked Canceled rather than dropped, so its owner sees it finish before the
    // next frame removes it.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
    Input::BeginFrame();
    EXPECT_FALSE(Input::GetKey(Key::D));
    EXPECT_EQ(Input::TouchCount(), 0);
}

// Text pieces are joined and wheel steps added within a frame, 1 + 2 = 3, and both are empty after
// BeginFrame. The non-ASCII strings show that multi-byte characters come through whole.
TEST_F(InputTest, TextScrollAndClipboard) {
    Input::InjectText("пр");
    Input::InjectText("∞");
    Input::InjectMouseScroll({0, 1});
    Input::InjectMouseScroll({0, 2});
    EXPECT_EQ(Input::InputString(), "пр∞");
    EXPECT_EQ(Input::MouseScrollDelta(), Vector2(0, 3));
    Input::BeginFrame();
    EXPECT_TRUE(Input::InputString().empty());
    EXPECT_EQ(Input::MouseScrollDelta(), Vector2());
    Input::SetClipboard("копия");
    EXPECT_EQ(Input::GetClipboard(), "копия");
}

// Every value from 1 up to Count is cast to a Key, so the enum must have no gaps and Count must
// stay last. Two keys sharing a name cannot both pass, since a name leads back to one key.
TEST_F(InputTest, KeyNamesRoundTrip) {
    for (int i = 1; i < static_cast<int>(Key::Count); ++i) {
        Key k = static_cast<Key>(i);
        EXPECT_EQ(KeyFromName(KeyName(k)), k) << KeyName(k);
    }
    EXPECT_EQ(KeyFromName("Space"), Key::Space);
    // Names are matched with their exact case; one that does not match gives Unknown.
    EXPECT_EQ(KeyFromName("space"), Key::Unknown);
    EXPECT_EQ(KeyFromName(""), Key::Unknown);
}

}  // namespace
