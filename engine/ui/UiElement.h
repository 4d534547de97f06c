#pragma once

// Base of the user-interface components that a canvas visits: it draws them in sibling order and
// hands them the pointers that press on them.

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/ui/UiDraw.h"

namespace engine {

// The mouse is one pointer; each finger is another, with its touch id.
inline constexpr std::int64_t kMousePointerId = -1;

struct PointerEvent {
    std::int64_t pointerId = kMousePointerId;
    Vector2 position;       // screen pixels, origin bottom left
    Vector2 pressPosition;  // where this pointer went down
};

class UiElement : public Component {
public:
    // Called in the canvas pass while the component is enabled and its object active. rect is the
    // element's screen rectangle; scale is screen pixels per canvas unit at this element (the
    // canvas scale times the local scales), for font sizes and line widths.
    virtual void DrawUi(UiDrawSink& /*sink*/, const UiRect& /*rect*/, float /*scale*/) {}
    // Whether a press inside this element's rectangle stops here (and goes to the nearest handler
    // on this object or above it) instead of reaching what is drawn behind.
    virtual bool IsRaycastTarget() const { return false; }
    // Whether presses on this object or its descendants are handed to this component.
    virtual bool HandlesPointer() const { return false; }
    // A pointer pressed on it; it keeps the pointer until the pointer is released or cancelled.
    virtual void OnPointerDown(const PointerEvent& /*e*/) {}
    virtual void OnPointerDrag(const PointerEvent& /*e*/) {}
    // released: over is true when the pointer is released over this same element; false for a
    // release elsewhere, a cancelled touch, or when the element went away under the pointer.
    virtual void OnPointerUp(const PointerEvent& /*e*/, bool /*over*/) {}
};

}  // namespace engine
