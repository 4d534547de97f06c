// Keys and pads drive the buttons a pointer could reach: Submit, Cancel, the focus moved by Tab,
// the arrows and the d-pad, and the looks that show which button is which.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "UiTestSupport.h"

using namespace uitest;

namespace {

// A menu on a 1280 x 720 canvas (one unit a pixel):
//   Left (100..300, 500..600)   Play, primary (500..700)   Right (900..1100)
//   Shut (500..700, 300..400), not interactable
//   Quit (500..700, 100..200)
// and a full-screen Cover panel, hidden, with its own cancel button Back (500..700, 300..400).
struct Menu : UiScene {
    TapCounter* counter = nullptr;
    Button *left, *play, *right, *shut, *quit, *back;
    SceneObject* cover;
    std::string clicked;

    Menu() {
        RegisterTestMethods();
        SceneObject* receiver = scene.CreateObject("Receiver");
        counter = receiver->AddComponent<TapCounter>();
        left = Make("Left", {100, 500}, receiver);
        play = Make("Play", {500, 500}, receiver);
        right = Make("Right", {900, 500}, receiver);
        shut = Make("Shut", {500, 300}, receiver);
        quit = Make("Quit", {500, 100}, receiver);
        play->primary = true;
        shut->interactable = false;
        cover = Element("Cover", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
        cover->AddComponent<Image>();  // catches what would fall through to the menu
        back = Make("Back", {500, 300}, receiver, cover);
        back->cancel = true;
        cover->SetActive(false);
        Frame();
    }
    Button* Make(const char* name, Vector2 at, SceneObject* receiver,
                 SceneObject* parent = nullptr) {
        SceneObject* o = Element(name, {{0, 0}, {0, 0}, {0, 0}, at, {200, 100}}, parent);
        o->AddComponent<Image>();
        Button* b = o->AddComponent<Button>();
        b->onClick.target.Reset(receiver);
        b->onClick.method = "Tap";
        return b;
    }
    // Presses a key for one frame; returns the name of the button it clicked ("" for none).
    std::string Press(const std::function<void()>& down, const std::function<void()>& up = {}) {
        Button* buttons[] = {left, play, right, shut, quit, back};
        int before[6];
        for (int i = 0; i < 6; ++i) before[i] = buttons[i]->ClickCount();
        Frame(down);
        std::string name;
        for (int i = 0; i < 6; ++i)
            if (buttons[i]->ClickCount() != before[i]) name += buttons[i]->Name();
        Frame(up);
        return name;
    }
    std::string Key(engine::Key k) {
        return Press([k] { Input::InjectKeyTap(k); });
    }
    std::string Pad(GamepadButton b) {
        return Press(
            [b] {
                Input::InjectGamepadConnected(0, true);
                Input::InjectGamepadButton(0, b, true);
            },
            [b] { Input::InjectGamepadButton(0, b, false); });
    }
    std::string Focused() const {
        Button* f = const_cast<Menu*>(this)->Ui().FocusedButton();
        return f ? f->Name() : "";
    }
};

TEST(KeyNavigation, SubmitClicksThePrimaryButtonWhenNothingHasTheFocus) {
    const struct {
        const char* what;
        std::function<std::string(Menu&)> press;
    } ways[] = {
        {"Return", [](Menu& m) { return m.Key(Key::Return); }},
        {"Space", [](Menu& m) { return m.Key(Key::Space); }},
        {"pad A", [](Menu& m) { return m.Pad(GamepadButton::A); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.what);
        Menu m;
        EXPECT_EQ(w.press(m), "Play");
        EXPECT_EQ(m.counter->taps, 1);
    }
    // Without a primary button on screen Submit is left to the game.
    Menu m;
    m.play->primary = false;
    EXPECT_EQ(m.Key(Key::Return), "");
    EXPECT_FALSE(m.Ui().SubmitHandled());
}

TEST(KeyNavigation, TabWalksInReadingOrderPastShutButtonsAndRoundAgain) {
    Menu m;
    std::string walk;
    for (int i = 0; i < 5; ++i) {
        m.Key(Key::Tab);
        walk += m.Focused() + " ";
    }
    EXPECT_EQ(walk, "Left Play Right Quit Left ");
    m.Frame([] {
        Input::InjectKeyDown(Key::LeftShift);
        Input::InjectKeyTap(Key::Tab);
    });
    EXPECT_EQ(m.Focused(), "Quit");
    m.Frame([] { Input::InjectKeyUp(Key::LeftShift); });
    // Submit now clicks the focused button, not the primary one.
    EXPECT_EQ(m.Key(Key::Return), "Quit");
    EXPECT_TRUE(m.quit->IsFocused());
    EXPECT_FALSE(m.play->IsFocused());
}

TEST(KeyNavigation, ArrowsAndTheDPadMoveToTheNearestButtonThatWay) {
    Menu m;
    m.play->primary = false;
    // Nothing focused and no menu's primary button: the arrows are the game's.
    m.Key(Key::Right);
    EXPECT_EQ(m.Focused(), "");
    m.play->primary = true;
    m.Key(Key::Down);  // the first arrow lands on the primary button
    EXPECT_EQ(m.Focused(), "Play");
    const struct {
        const char* what;
        std::function<std::string(Menu&)> press;
        const char* focused;
    } steps[] = {
        {"Right", [](Menu& m) { return m.Key(Key::Right); }, "Right"},
        {"Right at the edge stays", [](Menu& m) { return m.Key(Key::Right); }, "Right"},
        {"d-pad left", [](Menu& m) { return m.Pad(GamepadButton::DPadLeft); }, "Play"},
        {"Down skips the shut button", [](Menu& m) { return m.Key(Key::Down); }, "Quit"},
        {"d-pad up", [](Menu& m) { return m.Pad(GamepadButton::DPadUp); }, "Play"},
        {"Left", [](Menu& m) { return m.Key(Key::Left); }, "Left"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.press(m), "") << "moving the focus clicks nothing";
        EXPECT_EQ(m.Focused(), s.focused);
    }
    EXPECT_EQ(m.Pad(GamepadButton::A), "Left");
}

TEST(KeyNavigation, APanelOverTheMenuTakesTheKeysAndCancelClosesIt) {
    Menu m;
    m.Key(Key::Tab);
    EXPECT_EQ(m.Focused(), "Left");
    m.cover->SetActive(true);
    m.Frame();
    EXPECT_EQ(m.Focused(), "") << "a covered button loses the focus";
    EXPECT_EQ(m.Key(Key::Return), "") << "the primary button behind the panel is out of reach";
    m.Key(Key::Tab);
    EXPECT_EQ(m.Focused(), "Back");

    for (const bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad B" : "Escape");
        m.cover->SetActive(true);
        m.Frame();
        EXPECT_EQ(pad ? m.Pad(GamepadButton::B) : m.Key(Key::Escape), "Back");
    }
    // With no cancel button on screen, Cancel is the game's (a pause panel).
    m.cover->SetActive(false);
    m.Frame([] { Input::InjectKeyTap(Key::Escape); });
    EXPECT_FALSE(m.Ui().CancelHandled());
}

TEST(KeyNavigation, WhileATextFieldHasTheFocusKeysAreText) {
    Menu m;
    SceneObject* o = m.Element("Field", {{0, 0}, {0, 0}, {0, 0}, {900, 100}, {300, 100}});
    o->AddComponent<Image>();
    InputField* field = o->AddComponent<InputField>();
    m.Frame();
    MouseClick(m, {1000, 150});
    ASSERT_EQ(m.Ui().FocusedField(), field);
    EXPECT_EQ(m.Press([] {
        Input::InjectKeyTap(Key::Space);
        Input::InjectText(" ");
    }),
              "");
    EXPECT_EQ(field->GetText(), " ");
    // Tab is not text: it leaves the field for the first button, Shift+Tab for the last.
    EXPECT_EQ(m.Key(Key::Tab), "");
    EXPECT_EQ(m.Focused(), "Left");
    EXPECT_EQ(m.Ui().FocusedField(), nullptr);
    MouseClick(m, {1000, 150});
    ASSERT_EQ(m.Ui().FocusedField(), field);
    EXPECT_EQ(m.Focused(), "") << "pressing the field takes the focus from the button";
    m.Frame([] {
        Input::InjectKeyDown(Key::LeftShift);
        Input::InjectKeyTap(Key::Tab);
    });
    m.Frame([] { Input::InjectKeyUp(Key::LeftShift); });
    EXPECT_EQ(m.Focused(), "Quit");
    MouseClick(m, {1000, 150});
    ASSERT_EQ(m.Ui().FocusedField(), field);
    // Escape ends the edit, and that is all it does this frame.
    m.Frame([] { Input::InjectKeyTap(Key::Escape); });
    EXPECT_EQ(m.Ui().FocusedField(), nullptr);
    EXPECT_TRUE(m.Ui().CancelHandled());
    // The field let go: Return is Submit again.
    EXPECT_EQ(m.Key(Key::Return), "Play");
}

// A field on a panel with its own OK (primary) and Back (cancel): the dialog's keys reach the
// dialog's buttons while the field is being typed into, as in a desktop dialog.
TEST(KeyNavigation, AFieldOnAPanelAnswersThePanelsReturnAndEscape) {
    const struct {
        const char* what;
        std::function<void()> down, up;
        const char* clicked;
        bool fieldKeepsFocus;
        bool okIsPrimary = true;
    } keys[] = {
        {"Return", [] { Input::InjectKeyTap(Key::Return); }, {}, "Ok", true},
        {"pad A", [] { Input::InjectGamepadButton(0, GamepadButton::A, true); },
         [] { Input::InjectGamepadButton(0, GamepadButton::A, false); }, "Ok", true},
        {"Escape", [] { Input::InjectKeyTap(Key::Escape); }, {}, "Back", false},
        {"pad B", [] { Input::InjectGamepadButton(0, GamepadButton::B, true); },
         [] { Input::InjectGamepadButton(0, GamepadButton::B, false); }, "Back", false},
        // Space is text in a field, never Submit.
        {"Space", [] {
             Input::InjectKeyTap(Key::Space);
             Input::InjectText(" ");
         }, {}, "", true},
        // With no primary button on the panel Return only ends the edit.
        {"Return, no primary", [] { Input::InjectKeyTap(Key::Return); }, {}, "", false, false},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.what);
        Menu m;
        Button* ok = m.Make("Ok", {800, 300}, &m.counter->GetObject(), m.cover);
        ok->primary = k.okIsPrimary;
        SceneObject* o = m.Element("Field", {{0, 0}, {0, 0}, {0, 0}, {400, 450}, {500, 100}}, m.cover);
        o->AddComponent<Image>();
        InputField* field = o->AddComponent<InputField>();
        m.cover->SetActive(true);
        m.Frame([] { Input::InjectGamepadConnected(0, true); });
        MouseClick(m, {650, 500});
        ASSERT_EQ(m.Ui().FocusedField(), field);
        const int okBefore = ok->ClickCount();
        std::string clicked = m.Press(k.down, k.up);
        if (ok->ClickCount() != okBefore) clicked += "Ok";
        EXPECT_EQ(clicked, k.clicked);
        EXPECT_EQ(m.Ui().FocusedField() == field, k.fieldKeepsFocus);
        EXPECT_EQ(m.play->ClickCount(), 0) << "the primary behind the panel is out of reach";
    }
}

TEST(KeyNavigation, ButtonsLookDisabledPressedHoveredAndFocused) {
    Menu m;
    RecordingSink sink;
    auto imageOf = [&](Button* b) {
        sink.calls.clear();
        m.Draw(sink);
        const UiRect r = Canvas::ScreenRectOf(b->GetObject());
        for (const DrawCall& c : sink.calls)
            if (c.rect == r) return c.color;
        return Color{-1, -1, -1, -1};
    };
    EXPECT_EQ(imageOf(m.play), m.play->normalColor);
    EXPECT_EQ(imageOf(m.shut), m.shut->disabledColor);
    m.Frame([] { Input::InjectMousePosition({600, 550}); });  // over Play
    EXPECT_TRUE(m.play->IsHovered());
    EXPECT_EQ(imageOf(m.play), m.play->highlightedColor);
    m.Frame([] { Input::InjectMouseButton(MouseButton::Left, true); });
    EXPECT_EQ(imageOf(m.play), m.play->pressedColor);
    m.Frame([] {
        Input::InjectMouseButton(MouseButton::Left, false);
        Input::InjectMousePosition({10, 10});
    });
    EXPECT_FALSE(m.play->IsHovered());
    EXPECT_EQ(imageOf(m.play), m.play->normalColor);

    // Focused: lighter, and a ring in the focus colour all round, outside the button.
    m.Key(Key::Tab);
    ASSERT_TRUE(m.left->IsFocused());
    EXPECT_EQ(imageOf(m.left), m.left->highlightedColor);
    const UiRect r = Canvas::ScreenRectOf(m.left->GetObject());
    int ring = 0;
    for (const DrawCall& c : sink.calls) {
        if (c.kind != "rect" || !(c.color == m.left->focusColor)) continue;
        ++ring;
        EXPECT_TRUE(c.rect.x < r.x || c.rect.y < r.y || c.rect.XMax() > r.XMax() ||
                    c.rect.YMax() > r.YMax());
    }
    EXPECT_EQ(ring, 4);

    // A label on a shut button fades with it.
    SceneObject* label =
        m.Element("Label", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, &m.shut->GetObject());
    label->AddComponent<Text>()->text = "SHUT";
    sink.calls.clear();
    m.Draw(sink);
    for (const DrawCall& c : sink.calls)
        if (c.what == "SHUT") { EXPECT_FLOAT_EQ(c.color.a, m.shut->disabledColor.a); }
    m.shut->interactable = true;
    sink.calls.clear();
    m.Draw(sink);
    for (const DrawCall& c : sink.calls)
        if (c.what == "SHUT") { EXPECT_FLOAT_EQ(c.color.a, 1.0f); }
}

}  // namespace
