/*
 * Turns a press and release on the same button into a click, and draws a ring while focused.
 * OnPointerDown arms the button; OnPointerUp disarms it and passes a valid release to Click, which
 * checks the state again before it counts and invokes the binding.
 */
#include "engine/ui/Button.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace engine {

void Button::Register(Registry& r) {
    r.Component<Button>("Button")
        .Field("onClick", &Button::onClick)
        .Field("interactable", &Button::interactable)
        .Field("normalColor", &Button::normalColor)
        .Field("pressedColor", &Button::pressedColor)
        .Field("disabledColor", &Button::disabledColor)
        .Field("highlightedColor", &Button::highlightedColor)
        .Field("focusColor", &Button::focusColor)
        .Field("primary", &Button::primary)
        .Field("cancel", &Button::cancel);
}

bool Button::Click() {
    if (!interactable || !IsActiveAndEnabled()) {
        Log::Debug("Button '" + Name() + "' ignores the click: " +
                   (interactable ? "it is not active" : "it is not interactable"));
        return false;
    }
    ++clicks_;
    // An unbound button is a valid (silent) button; a broken binding logs itself.
    if (!onClick.method.empty()) onClick.Invoke();
    return true;
}

void Button::OnPointerDown(const PointerEvent&) { pressed_ = interactable; }

void Button::DrawUi(UiDrawSink& sink, const UiRect& r, float scale) {
    if (!focused_ || r.width <= 0.0f || r.height <= 0.0f) return;
    // A ring just outside the rectangle, so it reads over any image colour.
    const float t = std::max(2.0f, 3.0f * scale), g = t;
    // At scale 1, t is 3, so a 100 by 40 rectangle at (10, 10) gets a 106 by 46 ring at (7, 7).
    const UiRect o{r.x - g, r.y - g, r.width + 2 * g, r.height + 2 * g};
    sink.FillRect({o.x, o.y, o.width, t}, focusColor);
    sink.FillRect({o.x, o.YMax() - t, o.width, t}, focusColor);
    // The sides start below the top bar and stop above the bottom one, so a translucent colour is
    // not blended twice at the corners.
    sink.FillRect({o.x, o.y + t, t, o.height - 2 * t}, focusColor);
    sink.FillRect({o.XMax() - t, o.y + t, t, o.height - 2 * t}, focusColor);
}

void Button::OnPointerUp(const PointerEvent&, bool over) {
    const bool wasPressed = pressed_;
    // Disarm before Click, since the binding runs inside it.
    pressed_ = false;
    if (wasPressed && over && interactable) Click();
}

}  // namespace engine
