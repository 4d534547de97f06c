#pragma once

// A control that calls a method bound by name in scene data when it is clicked or tapped: pressed
// and released over the same button. The press may start on any raycast target of the button's
// object or its descendants (its image, a label marked as a target); a button without any still
// takes presses inside its own rectangle.
//
// Keys and pads reach it too (UiSystem): it can hold the keyboard focus, the `primary` button of
// what is on screen answers Submit (Return, Space, pad A) when nothing is focused, and a `cancel`
// button answers Cancel (Escape, pad B). Its look follows its state: disabled, pressed, hovered by
// the mouse or focused (tints of its images; the labels of a disabled button dim with it), and a
// focused button draws a ring round itself.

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
    Color highlightedColor{1.25f, 1.25f, 1.25f, 1.0f};  // hovered or focused; above 1 lightens
    Color focusColor{1.0f, 0.85f, 0.25f, 1.0f};         // the focus ring
    bool primary = false;  // answers Submit while nothing has the focus
    bool cancel = false;   // answers Cancel

    static void Register(Registry& r);

    // Runs onClick exactly as a click does: nothing (false) when the button is not interactable
    // or not active and enabled. For input scripts and code that presses buttons.
    bool Click();
    bool IsPressed() const { return pressed_; }
    int ClickCount() const { return clicks_; }
    bool IsHovered() const { return hovered_; }
    bool IsFocused() const { return focused_; }
    // Disabled, then pressed, then hovered or focused, then normal.
    Color Tint() const {
        if (!interactable) return disabledColor;
        if (pressed_) return pressedColor;
        return hovered_ || focused_ ? highlightedColor : normalColor;
    }
    // Set by the UI system.
    void SetHovered(bool on) { hovered_ = on; }
    void SetFocused(bool on) { focused_ = on; }
    // Focus ring, over the button's images.
    void DrawUi(UiDrawSink& sink, const UiRect& rect, float scale) override;

    bool IsRaycastTarget() const override { return true; }
    bool HandlesPointer() const override { return true; }
    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e, bool over) override;
    void OnEnabledChanged() override { pressed_ = hovered_ = false; }

private:
    bool pressed_ = false;
    bool hovered_ = false;
    bool focused_ = false;
    int clicks_ = 0;
};

}  // namespace engine
