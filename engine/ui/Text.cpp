/*
 * Draws a label through the sink, faded when it belongs to a button that cannot be pressed. DrawUi
 * reads the public fields and looks the button up afresh on each call, so a changed text, colour
 * or interactable flag shows at the next draw without any notification.
 */
#include "engine/ui/Text.h"

#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"
#include "engine/ui/Button.h"

namespace engine {

void Text::Register(Registry& r) {
    r.Enum<TextAlignment>("TextAlignment", {{"UpperLeft", TextAlignment::UpperLeft},
                                            {"UpperCenter", TextAlignment::UpperCenter},
                                            {"UpperRight", TextAlignment::UpperRight},
                                            {"MiddleLeft", TextAlignment::MiddleLeft},
                                            {"MiddleCenter", TextAlignment::MiddleCenter},
                                            {"MiddleRight", TextAlignment::MiddleRight},
                                            {"LowerLeft", TextAlignment::LowerLeft},
                                            {"LowerCenter", TextAlignment::LowerCenter},
                                            {"LowerRight", TextAlignment::LowerRight}});
    r.Component<Text>("Text")
        .Field("text", &Text::text)
        .Field("color", &Text::color)
        .Field("fontSize", &Text::fontSize)
        .Field("alignment", &Text::alignment)
        .Field("raycastTarget", &Text::raycastTarget);
}

namespace {

// A label on a button that cannot be pressed, or on its direct child, fades with the button's
// images: a shut control must not read as a live one.
const Button* DisabledButtonOf(const Component& text) {
    // An enabled button on the text's own object decides alone; the parent is asked only when
    // there is none.
    if (const Button* b = text.GetComponent<Button>(); b && b->Enabled())
        return b->interactable ? nullptr : b;
    const Transform* parent = text.GetTransform().Parent();
    if (!parent) return nullptr;
    const Button* b = parent->GetObject().GetComponent<Button>();
    return b && b->Enabled() && !b->interactable ? b : nullptr;
}

}  // namespace

void Text::DrawUi(UiDrawSink& sink, const UiRect& rect, float scale) {
    // The size limit is in pixels after scaling: fontSize 24 at scale 0.02 is 0.48 and draws
    // nothing.
    if (text.empty() || color.a <= 0.0f || fontSize * scale < 0.5f) return;
    Color c = color;
    // Only the alpha is taken from the button, as a factor: 0.8 with 0.5 gives 0.4. c is a copy,
    // so the fade never builds up in color.
    if (const Button* b = DisabledButtonOf(*this)) c.a *= b->disabledColor.a;
    sink.Text(rect, text, fontSize * scale, alignment, c);
}

}  // namespace engine
