/*
 * Turns a pointer drag, the keyboard or a gamepad stick into a two-axis value and draws the stick
 * from it. UiSystem::ProcessInput delivers pointer events first and calls UpdateAxes afterwards,
 * so a drag stored in drag_ becomes that frame's value_. Drags, keys and pad all go through Shape;
 * an override is kept apart and replaces value_ only when Horizontal or Vertical is read.
 */
#include "engine/ui/Joystick.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiSystem.h"

namespace engine {

void Joystick::Register(Registry& r) {
    r.Enum<JoystickAxes>("JoystickAxes", {{"Both", JoystickAxes::Both},
                                          {"Horizontal", JoystickAxes::Horizontal},
                                          {"Vertical", JoystickAxes::Vertical}});
    r.Component<Joystick>("Joystick")
        .Field("handleRange", &Joystick::handleRange)
        .Field("deadZone", &Joystick::deadZone)
        .Field("axes", &Joystick::axes)
        .Field("snapX", &Joystick::snapX)
        .Field("snapY", &Joystick::snapY)
        .Field("useKeys", &Joystick::useKeys)
        .Field("useGamepad", &Joystick::useGamepad)
        .Field("baseColor", &Joystick::baseColor)
        .Field("handleColor", &Joystick::handleColor)
        .Field("handleSize", &Joystick::handleSize)
        .Field("baseSprite", &Joystick::baseSprite)
        .Field("handleSprite", &Joystick::handleSprite);
}

void Joystick::OnCreate() { GetScene().System<UiSystem>().AddJoystick(this); }

// UiSystem holds a raw pointer to the stick and calls it every frame, so it must be taken off the
// list before it dies.
void Joystick::OnDestroy() {
    if (UiSystem* ui = GetScene().FindSystem<UiSystem>()) ui->RemoveJoystick(this);
}

void Joystick::OnEnabledChanged() {
    // UiSystem::PointerUp does not notify a disabled element, so the drag has to end here. drag_
    // may stay stale, being read only while dragging_ is set.
    if (!Enabled()) {
        dragging_ = false;
        value_ = {};
    }
}

void Joystick::SetOverride(bool on, float h, float v) {
    override_ = on;
    overrideValue_ = on ? Vector2{Mathf::Clamp(h, -1.0f, 1.0f), Mathf::Clamp(v, -1.0f, 1.0f)} : Vector2{};
}

Vector2 Joystick::Shape(Vector2 v) const {
    float len = v.Magnitude();
    if (len > 1.0f) {
        v = v / len;
        len = 1.0f;
    }
    // The dead zone tests the full deflection before an axis is dropped: with Horizontal and
    // deadZone 0.2, (0.1, 0.3) has length 0.32 and still yields x = 0.1.
    if (len < deadZone || len == 0.0f) return {};
    if (axes == JoystickAxes::Horizontal) v.y = 0.0f;
    if (axes == JoystickAxes::Vertical) v.x = 0.0f;
    // sin(22.5 degrees): closer than that to the other axis counts as on it.
    constexpr float kSnap = 0.38268343f;
    // Taken after the axis cut and before either snap, so both snaps compare with the same length.
    // With both on, (0.6, 0.2) has l = 0.63 and limit 0.24, giving (1, 0); (0.6, 0.6) gives (1,
    // 1), which is longer than 1.
    const float l = v.Magnitude();
    if (snapX) v.x = std::fabs(v.x) <= kSnap * l ? 0.0f : (v.x > 0.0f ? 1.0f : -1.0f);
    if (snapY) v.y = std::fabs(v.y) <= kSnap * l ? 0.0f : (v.y > 0.0f ? 1.0f : -1.0f);
    return v;
}

Vector2 Joystick::ValueAt(Vector2 p) const {
    const UiRect r = Canvas::ScreenRectOf(GetObject());
    const float radius = std::min(r.width, r.height) * 0.5f;
    if (radius <= 0.0f) return {};
    const Vector2 c = r.Center();
    return Shape({(p.x - c.x) / radius, (p.y - c.y) / radius});
}

void Joystick::OnPointerDown(const PointerEvent& e) {
    dragging_ = true;
    drag_ = ValueAt(e.position);
    value_ = drag_;
}

void Joystick::OnPointerDrag(const PointerEvent& e) {
    if (!dragging_) return;
    drag_ = ValueAt(e.position);
    value_ = drag_;
}

void Joystick::OnPointerUp(const PointerEvent&, bool) {
    dragging_ = false;
    drag_ = {};
    value_ = {};
}

void Joystick::UpdateAxes(bool keysFree) {
    if (!IsActiveAndEnabled()) {
        value_ = {};
        return;
    }
    // Center() clears value_ but not drag_, so a pointer still held takes effect again here.
    if (dragging_) {
        value_ = drag_;
        return;
    }
    if (useKeys && keysFree) {
        // Opposite keys cancel to 0; if both axes end at 0, the pad is read instead.
        const float h = static_cast<float>((Input::GetKey(Key::D) || Input::GetKey(Key::Right)) -
                                           (Input::GetKey(Key::A) || Input::GetKey(Key::Left)));
        const float v = static_cast<float>((Input::GetKey(Key::W) || Input::GetKey(Key::Up)) -
                                           (Input::GetKey(Key::S) || Input::GetKey(Key::Down)));
        if (h != 0.0f || v != 0.0f) {
            value_ = Shape(Vector2{h, v} / std::sqrt(h * h + v * v));
            return;
        }
    }
    value_ = useGamepad ? Shape(Input::GamepadLeftStick()) : Vector2{};
}

void Joystick::DrawUi(UiDrawSink& sink, const UiRect& rect, float) {
    const float radius = std::min(rect.width, rect.height) * 0.5f;
    if (radius <= 0.0f) return;
    const Vector2 c = rect.Center();
    const Vector2 d = Direction();
    const Vector2 h{c.x + d.x * radius * handleRange, c.y + d.y * radius * handleRange};
    const float hr = radius * handleSize;
    if (baseSprite.empty())
        sink.Circle(c, radius, baseColor, true);
    else
        sink.Sprite({c.x - radius, c.y - radius, 2 * radius, 2 * radius}, baseSprite, baseColor);
    if (handleSprite.empty())
        sink.Circle(h, hr, handleColor, true);
    else
        sink.Sprite({h.x - hr, h.y - hr, 2 * hr, 2 * hr}, handleSprite, handleColor);
}

}  // namespace engine
