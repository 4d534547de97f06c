#include "engine/ui/Button.h"

#include "engine/core/Log.h"

namespace engine {

void Button::Register(Registry& r) {
    r.Component<Button>("Button")
        .Field("onClick", &Button::onClick)
        .Field("interactable", &Button::interactable)
        .Field("normalColor", &Button::normalColor)
        .Field("pressedColor", &Button::pressedColor)
        .Field("disabledColor", &Button::disabledColor);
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

void Button::OnPointerUp(const PointerEvent&, bool over) {
    const bool wasPressed = pressed_;
    pressed_ = false;
    if (wasPressed && over && interactable) Click();
}

}  // namespace engine
