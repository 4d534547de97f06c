#pragma once

// A control that calls a method bound by name in scene data when it is clicked or tapped: pressed
// and released over the same button. The press may start on any raycast target of the button's
// object or its descendants (its image, a label marked as a target); a button without any still
// takes presses inside its own rectangle.

#include "engine/core/Math.h"
#include "engine/data/Registry.h"
#include "engine/ui/UiElement.h"

namespace engine {

class Button : public UiElement {
public:
    MethodBinding onClick;
    bool interactable = true;
    // Tints of the images on the button's object.
    Color normalColor = Color::White();
    Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    static void Register(Registry& r);

    // Runs onClick exactly as a click does: nothing (false) when the button is not interactable
    // or not active and enabled. For input scripts and code that presses buttons.
    bool Click();
    bool IsPressed() const { return pressed_; }
    int ClickCount() const { return clicks_; }
    Color Tint() const { return !interactable ? disabledColor : (pressed_ ? pressedColor : normalColor); }

    bool IsRaycastTarget() const override { return true; }
    bool HandlesPointer() const override { return true; }
    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e, bool over) override;
    void OnEnabledChanged() override { pressed_ = false; }

private:
    bool pressed_ = false;
    int clicks_ = 0;
};

}  // namespace engine
