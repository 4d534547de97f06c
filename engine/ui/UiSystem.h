#pragma once

// The user interface of one scene: its canvases, the pointers pressed on them, the focused text
// field and the on-screen sticks.
//
// In the frame's input phase (before the physics steps) it lays the canvases out, hands this
// frame's mouse and touch presses, drags and releases to the elements under them (a button's
// click runs its binding right there), feeds typed text to the focused field, and updates the
// sticks, so every hook of the frame sees the same clicks and stick values. Drawing happens in
// the window's UI pass, after the frame; headless nothing is drawn and all state still runs.
//
// Keys and pads, in the same phase, for the buttons that a press at their centre would reach (so
// a panel over the screen hides the buttons behind it; disabled ones are skipped): Tab and
// Shift+Tab move the focus in reading order; the arrow keys and the d-pad move it to the nearest
// button that way, once a panel with a primary button is up or a button has the focus (otherwise
// they steer). Submit (Return, Space, pad A) clicks the focused button, else the primary one;
// Cancel (Escape, pad B) clicks a cancel button. While a text field has the focus, keys are text,
// save that Return or pad A clicks the primary button (the field keeps the focus; with no primary
// button Return ends the edit) and Cancel ends the edit and clicks the cancel button if there is
// one, as in a desktop dialog; Tab leaves the field for the first button (Shift+Tab: the last).
// The mouse hovers the button under it.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiDraw.h"

namespace engine {

class Button;
class InputField;
class Joystick;
class UiElement;

class UiSystem : public SceneSystem {
public:
    explicit UiSystem(Scene& scene);
    ~UiSystem() override;

    void OnLoaded() override { LayoutAll(); }
    void ProcessInput() override;
    // Cancels every held press (no click comes of it), drops the keyboard focus and centres the
    // sticks, overridden ones included.
    void BlockInput() override;

    void LayoutAll();
    // Lays out, then draws every canvas back to front.
    void Draw(UiDrawSink& sink);
    // Topmost hit over all canvases.
    bool Raycast(Vector2 screenPoint, Canvas::Hit& hit) const;
    // Whether a raycast target of any canvas lies under the point.
    bool IsPointerOverUi(Vector2 screenPoint) const;

    InputField* FocusedField() const { return focus_.Get(); }
    // The button with the keyboard focus (null: none), and moving it by hand.
    Button* FocusedButton() const { return focusedButton_.Get(); }
    void FocusButton(Button* button);
    // Whether the interface used this frame's Cancel or Submit: game code that acts on those keys
    // (a pause panel) asks first.
    bool CancelHandled() const { return cancelHandled_; }
    bool SubmitHandled() const { return submitHandled_; }
    // Moves the keyboard focus (null: none); the field that loses it ends its edit.
    void Focus(InputField* field);

    // The UI of the newest live scene: what the window draws.
    static UiSystem* Current();

    // Called by the components.
    void AddCanvas(Canvas* c);
    void RemoveCanvas(Canvas* c);
    void AddJoystick(Joystick* j);
    void RemoveJoystick(Joystick* j);

private:
    struct Capture {
        std::int64_t pointerId = 0;
        Ref<UiElement> handler;
        Vector2 pressPosition;
        bool used = false;
    };
    void PointerDown(std::int64_t id, Vector2 p);
    void PointerDrag(std::int64_t id, Vector2 p);
    void PointerUp(std::int64_t id, Vector2 p, bool cancelled);
    Capture* FindCapture(std::int64_t id);
    void ReleaseLostCaptures();
    void ProcessKeyboard();
    void ProcessNavigation(bool fieldHadFocus);
    void UpdateHover();
    // The buttons keys can reach now, into reachable_.
    void CollectReachable();
    bool IsReachable(const Button& b) const;
    Button* Primary(bool cancel) const;
    void SortCanvases();

    std::vector<Canvas*> canvases_;  // drawing order after SortCanvases
    std::vector<Joystick*> joysticks_;
    std::array<Capture, 12> captures_{};
    Ref<InputField> focus_;
    Ref<Button> focusedButton_;
    Ref<Button> hovered_;
    std::vector<Button*> reachable_;
    bool cancelHandled_ = false;
    bool submitHandled_ = false;
};

}  // namespace engine
