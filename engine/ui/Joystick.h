#pragma once

// The on-screen stick: a fixed base in a corner of the screen with a handle that a mouse or a
// finger drags. Horizontal() and Vertical() are in -1..1 (right and up positive): the drag's offset
// from the base centre divided by the base radius, held to length 1 beyond the rim, 0 after the
// release. Without a drag, the arrow keys and WASD, or else a gamepad's left stick, give the same
// two values (diagonal keys give length 1, not 1.41). The values are taken once per frame in the
// input phase, so every physics step of a frame reads the same ones.

#include <string>

#include "engine/core/Math.h"
#include "engine/ui/UiElement.h"

namespace engine {

class Registry;

enum class JoystickAxes { Both, Horizontal, Vertical };

class Joystick : public UiElement {
public:
    // How far the handle travels, as a fraction of the base radius (drawing only).
    float handleRange = 1.0f;
    // Deflections shorter than this (0..1) read as 0.
    float deadZone = 0.0f;
    JoystickAxes axes = JoystickAxes::Both;
    // Turn an axis into -1, 0 or 1: 0 within 22.5 degrees of the other axis, else its sign.
    bool snapX = false;
    bool snapY = false;
    bool useKeys = true;
    bool useGamepad = true;
    Color baseColor{1.0f, 1.0f, 1.0f, 0.35f};
    Color handleColor{1.0f, 1.0f, 1.0f, 0.8f};
    // Fraction of the base diameter.
    float handleSize = 0.4f;
    // Sprites for base and handle; empty draws circles.
    std::string baseSprite;
    std::string handleSprite;

    static void Register(Registry& r);

    float Horizontal() const { return override_ ? overrideValue_.x : value_.x; }
    float Vertical() const { return override_ ? overrideValue_.y : value_.y; }
    Vector2 Direction() const { return {Horizontal(), Vertical()}; }
    // Holds the stick at (h, v) (each clamped to -1..1) until switched off; for input scripts and
    // the autopilot. Wins over drags, keys and pads.
    void SetOverride(bool on, float h = 0.0f, float v = 0.0f);
    bool IsOverridden() const { return override_; }
    // Reads (0, 0) until the next update; an override is switched off.
    void Center() {
        override_ = false;
        value_ = {};
    }
    bool IsDragging() const { return dragging_; }

    void OnCreate() override;
    void OnDestroy() override;
    void OnEnabledChanged() override;

    void DrawUi(UiDrawSink& sink, const UiRect& rect, float scale) override;
    bool IsRaycastTarget() const override { return true; }
    bool HandlesPointer() const override { return true; }
    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerDrag(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e, bool over) override;

    // The input phase: the drag, else keys (when keysFree), else the pad.
    void UpdateAxes(bool keysFree);
    // The stick's value for a pointer at a screen point, with dead zone, axes and snapping.
    Vector2 ValueAt(Vector2 screenPoint) const;
    Vector2 Shape(Vector2 raw) const;

private:
    Vector2 value_;
    Vector2 drag_;
    Vector2 overrideValue_;
    bool dragging_ = false;
    bool override_ = false;
};

}  // namespace engine
