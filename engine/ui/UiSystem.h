#pragma once

// The user interface of one scene: its canvases, the pointers pressed on them, the focused text
// field and the on-screen sticks.
//
// In the frame's input phase (before the physics steps) it lays the canvases out, hands this
// frame's mouse and touch presses, drags and releases to the elements under them (a button's
// click runs its binding right there), feeds typed text to the focused field, and updates the
// sticks, so every hook of the frame sees the same clicks and stick values. Drawing happens in
// the window's UI pass, after the frame; headless nothing is drawn and all state still runs.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiDraw.h"

namespace engine {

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
    void SortCanvases();

    std::vector<Canvas*> canvases_;  // drawing order after SortCanvases
    std::vector<Joystick*> joysticks_;
    std::array<Capture, 12> captures_{};
    Ref<InputField> focus_;
};

}  // namespace engine
