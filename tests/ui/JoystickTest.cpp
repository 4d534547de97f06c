/*
 * Feeds injected mouse, touch, key and gamepad input to a Joystick and checks the Horizontal and
 * Vertical values that come out. A test injects its input inside a Frame callback and reads the
 * stick once that frame has run; override and enable changes are read with no frame between.
 * Together the cases fix the order of precedence: override, then drag, then keys, then pad. The
 * dead zone, axis and snapping rules are checked on a bare Joystick through Shape, with no scene
 * or input.
 */
#include "engine/ui/Joystick.h"

#include <gtest/gtest.h>

#include <cmath>

#include "UiTestSupport.h"

using namespace uitest;

namespace {

// Each component of a length 1 vector at 45 degrees, the square root of one half.
constexpr float kDiag = 0.70710678f;

// A stick of radius 50 px centred on (100, 100).
struct StickScene : UiScene {
    SceneObject* object;
    Joystick* stick;
    StickScene() {
        object = Element("Stick", {{0, 0}, {0, 0}, {0.5f, 0.5f}, {100, 100}, {100, 100}});
        stick = object->AddComponent<Joystick>();
        // The stick needs a layout before the first press, or there would be no settled rectangle
        // to hit.
        Frame();
    }
    // Runs no frame itself, so a caller can also check a change that must show at once.
    void ExpectValue(float h, float v, const std::string& what) {
        EXPECT_NEAR(stick->Horizontal(), h, 1e-5f) << what;
        EXPECT_NEAR(stick->Vertical(), v, 1e-5f) << what;
    }
};

}  // namespace

TEST(Joystick, MouseDragInsideAndBeyondTheRim) {
    StickScene s;
    s.Frame([] {
        Input::InjectMousePosition({100, 100});
        Input::InjectMouseButton(MouseButton::Left, true);
    });
    EXPECT_TRUE(s.stick->IsDragging());
    s.ExpectValue(0, 0, "pressed at the centre");
    struct Case {
        Vector2 at;
        float h, v;
        const char* what;
    };
    // The value is the offset from the centre divided by the radius, cut to length 1. (70, 60) is
    // (-30, -40) / 50 = (-0.6, -0.8); (300, 300) gives (4, 4), which shrinks to kDiag on both
    // axes.
    const Case cases[] = {
        {{125, 100}, 0.5f, 0, "half right"},
        {{100, 150}, 0, 1, "on the rim, up"},
        {{70, 60}, -0.6f, -0.8f, "inside, down left"},
        {{200, 100}, 1, 0, "beyond the rim: held to 1"},
        {{300, 300}, kDiag, kDiag, "far out diagonally: length 1"},
        {{100, -500}, 0, -1, "off the screen"},
    };
    // The button stays down through the loop, so the cases are steps of one drag, which goes on
    // outside the stick and off the screen.
    for (const Case& c : cases) {
        s.Frame([&] { Input::InjectMousePosition(c.at); });
        s.ExpectValue(c.h, c.v, c.what);
    }
    s.Frame([] { Input::InjectMouseButton(MouseButton::Left, false); });
    EXPECT_FALSE(s.stick->IsDragging());
    s.ExpectValue(0, 0, "released");
}

TEST(Joystick, FingerDragAndASecondFingerElsewhere) {
    StickScene s;
    // Measured from the stick's centre, not from where the finger landed: 10 / 50 = 0.2 at once.
    s.Frame([] { Input::InjectTouch(1, {110, 100}, TouchPhase::Began); });
    s.ExpectValue(0.2f, 0, "touch down off centre");
    s.Frame([] {
        Input::InjectTouch(1, {100, 75}, TouchPhase::Moved);
        Input::InjectTouch(2, {800, 500}, TouchPhase::Began);  // the other thumb, away from the stick
    });
    s.ExpectValue(0, -0.5f, "dragged down; the other finger changes nothing");
    // Finger 2 is now over the stick and would read (0, 1) if it had been taken.
    s.Frame([] { Input::InjectTouch(2, {100, 150}, TouchPhase::Moved); });
    s.ExpectValue(0, -0.5f, "a finger that went down elsewhere never takes the stick");
    s.Frame([] { Input::InjectTouch(1, {100, 75}, TouchPhase::Ended); });
    s.ExpectValue(0, 0, "lifted");
    // A press that starts outside the stick does not move it when dragged over it.
    s.Frame([] { Input::InjectTouch(3, {300, 300}, TouchPhase::Began); });
    s.Frame([] { Input::InjectTouch(3, {140, 100}, TouchPhase::Moved); });
    s.ExpectValue(0, 0, "drag from outside");
}

TEST(Joystick, KeysAndGamepadDriveTheSameValues) {
    struct Case {
        std::vector<Key> keys;
        float h, v;
    };
    // Opposite keys cancel, two keys for one direction still give 1, and a diagonal is brought to
    // length 1.
    const Case cases[] = {
        {{Key::W}, 0, 1},
        {{Key::Up}, 0, 1},
        {{Key::S}, 0, -1},
        {{Key::Left}, -1, 0},
        {{Key::D}, 1, 0},
        {{Key::W, Key::D}, kDiag, kDiag},
        {{Key::Down, Key::A}, -kDiag, -kDiag},
        {{Key::A, Key::D}, 0, 0},
        {{Key::W, Key::Up}, 0, 1},
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        // The loop releases no keys, so each case relies on a new scene starting with none held.
        StickScene s;
        s.Frame([&] {
            for (Key k : c.keys) Input::InjectKeyDown(k);
        });
        std::string what;
        for (Key k : c.keys) what += std::string(KeyName(k)) + " ";
        s.ExpectValue(c.h, c.v, what);
    }

    StickScene s;
    s.Frame([] {
        Input::InjectGamepadConnected(0, true);
        Input::InjectGamepadStick(0, {0.3f, -0.4f});
    });
    // Compared with what Input reports rather than the injected numbers, so any shaping done there
    // does not matter.
    const Vector2 pad = Input::GamepadLeftStick();
    s.ExpectValue(pad.x, pad.y, "pad stick");
    // Otherwise a pad reading of zero would let the checks pass with the pad ignored.
    EXPECT_NE(pad.x, 0.0f);
    s.Frame([] { Input::InjectKeyDown(Key::W); });
    // Keys replace the pad's value; they are not added to it.
    s.ExpectValue(0, 1, "keys win over the pad");
    s.Frame([] { Input::InjectKeyUp(Key::W); });
    s.ExpectValue(pad.x, pad.y, "back to the pad");
}

TEST(Joystick, DragWinsOverKeysAndOverrideWinsOverAll) {
    StickScene s;
    s.Frame([] {
        Input::InjectKeyDown(Key::W);
        Input::InjectTouch(1, {125, 100}, TouchPhase::Began);
    });
    s.ExpectValue(0.5f, 0, "drag over keys");
    // Each axis is clamped by itself: 2 becomes 1 while -0.25 is kept.
    s.stick->SetOverride(true, -0.25f, 2.0f);
    s.ExpectValue(-0.25f, 1.0f, "override, clamped, at once");
    s.Frame();
    s.ExpectValue(-0.25f, 1.0f, "override held across frames");
    s.stick->SetOverride(false);
    s.ExpectValue(0.5f, 0, "back to the drag");
    s.Frame([] { Input::InjectTouch(1, {125, 100}, TouchPhase::Ended); });
    // W has been held since the first frame and shows again once the finger lifts.
    s.ExpectValue(0, 1, "back to the keys");
}

TEST(Joystick, KeysTypedIntoAFieldDoNotSteer) {
    StickScene s;
    auto* o = s.Element("Field", {{0, 0}, {0, 0}, {0, 0}, {400, 300}, {300, 50}});
    o->AddComponent<InputField>();
    // The field covers (400..700, 300..350), so this click gives it the focus.
    MouseClick(s, {450, 320});
    s.Frame([] {
        Input::InjectKeyDown(Key::W);
        Input::InjectText("w");
    });
    s.ExpectValue(0, 0, "W while typing");
    EXPECT_EQ(o->GetComponent<InputField>()->GetText(), "w");
}

TEST(Joystick, DeadZoneAxesAndSnapping) {
    struct Case {
        const char* what;
        float deadZone;
        JoystickAxes axes;
        bool snapX, snapY;
        Vector2 raw;
        Vector2 expected;
    };
    // Past the dead zone the value is not rescaled: 0.3 stays 0.3. Snapped values are not
    // normalised afterwards, so (1, -1) is longer than 1, while unsnapped (3, 4) is divided by its
    // length 5.
    const Case cases[] = {
        {"under the dead zone", 0.2f, JoystickAxes::Both, false, false, {0.1f, 0.1f}, {0, 0}},
        {"over the dead zone", 0.2f, JoystickAxes::Both, false, false, {0.3f, 0}, {0.3f, 0}},
        {"horizontal only", 0, JoystickAxes::Horizontal, false, false, {0.3f, 0.4f}, {0.3f, 0}},
        {"vertical only", 0, JoystickAxes::Vertical, false, false, {0.3f, 0.4f}, {0, 0.4f}},
        {"snap near the vertical", 0, JoystickAxes::Both, true, true, {0.1f, 0.5f}, {0, 1}},
        {"snap diagonal", 0, JoystickAxes::Both, true, true, {0.3f, -0.3f}, {1, -1}},
        {"snap only x", 0, JoystickAxes::Both, true, false, {0.3f, 0.4f}, {1, 0.4f}},
        {"beyond 1 normalised", 0, JoystickAxes::Both, false, false, {3, 4}, {0.6f, 0.8f}},
    };
    for (const Case& c : cases) {
        Joystick j;
        j.deadZone = c.deadZone;
        j.axes = c.axes;
        j.snapX = c.snapX;
        j.snapY = c.snapY;
        const Vector2 got = j.Shape(c.raw);
        EXPECT_NEAR(got.x, c.expected.x, 1e-5f) << c.what;
        EXPECT_NEAR(got.y, c.expected.y, 1e-5f) << c.what;
    }
}

TEST(Joystick, HiddenOrDisabledReadsZeroAndDropsTheDrag) {
    StickScene s;
    s.Frame([] { Input::InjectTouch(1, {150, 100}, TouchPhase::Began); });
    s.ExpectValue(1, 0, "dragging");
    s.stick->SetEnabled(false);
    s.ExpectValue(0, 0, "disabled");
    s.stick->SetEnabled(true);
    // The finger never lifted, but a move is not a new press, so it cannot take the stick again.
    s.Frame([] { Input::InjectTouch(1, {150, 100}, TouchPhase::Moved); });
    s.ExpectValue(0, 0, "the old drag does not come back");
    s.Frame([] { Input::InjectTouch(1, {150, 100}, TouchPhase::Ended); });
    s.object->SetActive(false);
    s.Frame([] { Input::InjectKeyDown(Key::D); });
    s.ExpectValue(0, 0, "inactive");
}

TEST(Joystick, DrawsBaseAndHandleAtTheValue) {
    StickScene s;
    s.Frame([] { Input::InjectKeyDown(Key::D); });
    RecordingSink sink;
    s.Draw(sink);
    // Stops the test here on a wrong count, since the lines below index both calls.
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[0].center, Vector2(100, 100));
    EXPECT_FLOAT_EQ(sink.calls[0].size, 50.0f);
    // The base comes first so that the handle lies over it; at value 1 the handle sits a full
    // radius out, 100 + 50 = 150.
    EXPECT_EQ(sink.calls[1].center, Vector2(150, 100));
    EXPECT_FLOAT_EQ(sink.calls[1].size, 20.0f);
}
