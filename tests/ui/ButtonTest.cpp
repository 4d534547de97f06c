/*
 * Drives a button through whole frames of injected mouse and touch input and checks when a press
 * becomes a click. Each test builds a fresh scene whose button is bound, by target object and
 * method name, to a counter on another object, so a click is seen through its effect and not only
 * in the button's state. Input is injected in the callback handed to Frame, and press and release
 * mostly go in separate frames so that the state between them can be checked.
 */
#include "engine/ui/Button.h"

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "engine/ui/Joystick.h"

using namespace uitest;

namespace {

// A button at (100..300, 100..200) whose onClick calls Tap on a TapCounter.
struct ButtonScene : UiScene {
    SceneObject* object;
    Button* button;
    TapCounter* counter;
    ButtonScene() {
        RegisterTestMethods();
        // With anchors and pivot at the bottom left, position (100, 100) plus size (200, 100) puts
        // the opposite corner at (300, 200).
        object = Element("Button", {{0, 0}, {0, 0}, {0, 0}, {100, 100}, {200, 100}});
        // The only part of the button that is drawn; the disabled-tint check reads its colour from
        // the single draw call.
        object->AddComponent<Image>();
        button = object->AddComponent<Button>();
        SceneObject* receiver = scene.CreateObject("Receiver");
        counter = receiver->AddComponent<TapCounter>();
        button->onClick.target.Reset(receiver);
        button->onClick.method = "Tap";
        Frame();
    }
};

}  // namespace

TEST(Button, PressAndReleaseOverTheButtonClicks) {
    struct Case {
        const char* what;
        Vector2 press, release;
        bool pressed;
        int taps;
    };
    // A click needs both ends over the button. (400, 150) lies past the right edge at x = 300, so
    // dragging there keeps the press but gives no click, and dragging in from there never presses.
    // The corners (100, 100) and (300, 200) count as inside.
    const Case cases[] = {
        {"inside, inside", {150, 150}, {250, 180}, true, 1},
        {"on the edge", {100, 100}, {300, 200}, true, 1},
        {"inside, dragged off", {150, 150}, {400, 150}, true, 0},
        {"outside, dragged on", {400, 150}, {150, 150}, false, 0},
        {"outside", {50, 50}, {50, 50}, false, 0},
    };
    for (const Case& c : cases) {
        // A new scene for each case, so taps start at 0 and no press carries over.
        ButtonScene s;
        s.Frame([&] {
            Input::InjectMousePosition(c.press);
            Input::InjectMouseButton(MouseButton::Left, true);
        });
        EXPECT_EQ(s.counter->taps, 0) << c.what << ": a click happens at the release";
        EXPECT_EQ(s.button->IsPressed(), c.pressed) << c.what;
        // The pointer moves while the button is still held, one frame before the release, so the
        // release is judged at the new place.
        s.Frame([&] { Input::InjectMousePosition(c.release); });
        s.Frame([&] { Input::InjectMouseButton(MouseButton::Left, false); });
        EXPECT_EQ(s.counter->taps, c.taps) << c.what;
        EXPECT_FALSE(s.button->IsPressed()) << c.what;
    }
}

TEST(Button, FingerTapClicksAndATapWithinOneFrameStillCounts) {
    ButtonScene s;
    // Down and up before the frame runs: seen as Began, then Ended in the next frame.
    s.Frame([] {
        Input::InjectTouch(7, {200, 150}, TouchPhase::Began);
        Input::InjectTouch(7, {200, 150}, TouchPhase::Ended);
    });
    s.Frame();
    EXPECT_EQ(s.counter->taps, 1);
    // A cancelled touch (the system took it) does not click.
    s.Frame([] { Input::InjectTouch(8, {200, 150}, TouchPhase::Began); });
    s.Frame([] { Input::InjectTouch(8, {200, 150}, TouchPhase::Canceled); });
    s.Frame();
    // Still the one tap from above; the cancelled touch added nothing.
    EXPECT_EQ(s.counter->taps, 1);
}

TEST(Button, TouchAndTheMouseEventMadeOfItAreOneClick) {
    ButtonScene s;
    s.Frame([] {
        // The finger and the left mouse button go down together at the same point, as on a
        // platform that makes mouse events out of touches. Counting both would give 2 taps.
        Input::InjectTouch(3, {200, 150}, TouchPhase::Began);
        Input::InjectMousePosition({200, 150});
        Input::InjectMouseButton(MouseButton::Left, true);
    });
    s.Frame([] {
        Input::InjectTouch(3, {200, 150}, TouchPhase::Ended);
        Input::InjectMouseButton(MouseButton::Left, false);
    });
    s.Frame();
    EXPECT_EQ(s.counter->taps, 1);
}

TEST(Button, NotInteractableHiddenOrCoveredDoesNotClick) {
    {
        ButtonScene s;
        s.button->interactable = false;
        MouseClick(s, {150, 150});
        // A direct call to Click is refused as well, not only a press by the pointer.
        EXPECT_FALSE(s.button->Click());
        EXPECT_EQ(s.counter->taps, 0);
        // Its images are drawn with the disabled tint.
        RecordingSink sink;
        s.Draw(sink);
        ASSERT_EQ(sink.calls.size(), 1u);
        EXPECT_FLOAT_EQ(sink.calls[0].color.a, s.button->disabledColor.a);
    }
    {
        ButtonScene s;
        s.object->SetActive(false);
        MouseClick(s, {150, 150});
        EXPECT_FALSE(s.button->Click());
        EXPECT_EQ(s.counter->taps, 0);
    }
    {
        ButtonScene s;
        // Anchors from 0 to 1 with no extra size stretch the cover over the whole canvas. Created
        // after the button, it is the later sibling, so it lies in front and takes the press.
        auto* cover = s.Element("Cover", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
        cover->AddComponent<Image>()->color = {0, 0, 0, 0.5f};
        MouseClick(s, {150, 150});
        EXPECT_EQ(s.counter->taps, 0);
        // The same click in the same scene now gets through, which shows that the cover alone was
        // stopping it.
        cover->SetActive(false);
        MouseClick(s, {150, 150});
        EXPECT_EQ(s.counter->taps, 1);
    }
}

TEST(Button, HiddenWhilePressedDoesNotClickLater) {
    ButtonScene s;
    s.Frame([] {
        Input::InjectMousePosition({150, 150});
        Input::InjectMouseButton(MouseButton::Left, true);
    });
    // The button is hidden for one whole frame with the mouse held, then shown again before the
    // release. The press has to be dropped in that frame: the pointer is still at (150, 150), so a
    // press that survived would end as a click.
    s.object->SetActive(false);
    s.Frame();
    s.object->SetActive(true);
    s.Frame([] { Input::InjectMouseButton(MouseButton::Left, false); });
    EXPECT_EQ(s.counter->taps, 0);
    EXPECT_FALSE(s.button->IsPressed());
}

// The click runs in the frame's input phase: the physics steps of that same frame see its effect.
TEST(Button, ClickIsSeenByTheSameFramesPhysicsSteps) {
    ButtonScene s;
    struct Stepper : Component {
        TapCounter* counter = nullptr;
        // Starts at -1 so that a run without any physics step cannot be taken for one that saw 0
        // taps.
        int tapsSeenInFirstStep = -1;
        std::uint64_t frame = 0;
        void OnPhysicsStep() override {
            // A frame can run several physics steps. Only the first one finds a new frame number,
            // so later steps do not overwrite what it saw.
            if (Time::FrameCount() != frame) {
                frame = Time::FrameCount();
                tapsSeenInFirstStep = counter->taps;
            }
        }
    };
    auto* stepper = s.scene.CreateObject("Stepper")->AddComponent<Stepper>();
    stepper->counter = s.counter;
    s.Frame([] {
        Input::InjectMousePosition({150, 150});
        Input::InjectMouseButton(MouseButton::Left, true);
    });
    Time::SetFixedDeltaTime(1.0f / 60.0f);  // one step per frame from here on
    s.Frame([] { Input::InjectMouseButton(MouseButton::Left, false); });
    EXPECT_EQ(s.counter->taps, 1);
    // A click handled after the physics steps would leave 0 here.
    EXPECT_EQ(stepper->tapsSeenInFirstStep, 1);
}

TEST(Button, ClickRunsTheBindingAndABrokenBindingIsLogged) {
    ButtonScene s;
    EXPECT_TRUE(s.button->Click());
    EXPECT_EQ(s.counter->taps, 1);
    EXPECT_EQ(s.button->ClickCount(), 1);

    LogCapture log;
    // Only the target is emptied. The method name stays, and the error is expected to mention it.
    s.button->onClick.target.Reset();
    EXPECT_TRUE(s.button->Click());  // the click happened; its binding is what failed
    EXPECT_EQ(s.counter->taps, 1);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("Tap"), std::string::npos);
}

TEST(Button, ABindingThatDestroysTheButtonIsSafe) {
    ButtonScene s;
    // The button's object is destroyed from inside its own click. After that the test reads only
    // the counter, which sits on another object, because s.button may no longer point to a live
    // component.
    s.counter->onTap = [&] { s.scene.Destroy(s.object); };
    MouseClick(s, {150, 150});
    EXPECT_EQ(s.counter->taps, 1);
    MouseClick(s, {150, 150});
    EXPECT_EQ(s.counter->taps, 1);
}

TEST(Button, ABlockedSceneCancelsTheHeldPressAndTakesNoNewOnes) {
    ButtonScene s;
    Joystick* stick = s.scene.CreateObject("Stick")->AddComponent<Joystick>();
    // The override gives the stick a direction without a pointer, so the return to zero under the
    // block can be seen.
    stick->SetOverride(true, 0.5f, 0.5f);
    s.Frame([] {
        Input::InjectMousePosition({150, 150});
        Input::InjectMouseButton(MouseButton::Left, true);
    });
    ASSERT_TRUE(s.button->IsPressed());
    s.scene.SetInputBlocked(true);
    // The release comes in the first blocked frame with the pointer still over the button, where
    // it would otherwise be a click.
    s.Frame([] { Input::InjectMouseButton(MouseButton::Left, false); });
    EXPECT_FALSE(s.button->IsPressed());
    EXPECT_EQ(s.counter->taps, 0) << "a press cut short by the block is no click";
    EXPECT_EQ(stick->Direction(), Vector2{}) << "the stick lets go";
    // Presses while blocked reach nothing.
    s.Frame([] { Input::InjectMouseButton(MouseButton::Left, true); });
    s.Frame([] { Input::InjectMouseButton(MouseButton::Left, false); });
    EXPECT_EQ(s.counter->taps, 0);
    // Nothing from the blocked time may linger: one fresh click takes the count from 0 to 1.
    s.scene.SetInputBlocked(false);
    MouseClick(s, {150, 150});
    EXPECT_EQ(s.counter->taps, 1);
}
