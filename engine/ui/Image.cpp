/*
 * Draws a sprite or a plain coloured rectangle through the sink, after multiplying its colour by
 * the tint of an enabled Button on the same object.
 */
#include "engine/ui/Image.h"

#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"
#include "engine/ui/Button.h"

namespace engine {

void Image::Register(Registry& r) {
    r.Component<Image>("Image")
        .Field("sprite", &Image::sprite)
        .Field("color", &Image::color)
        .Field("raycastTarget", &Image::raycastTarget);
}

void Image::DrawUi(UiDrawSink& sink, const UiRect& rect, float) {
    Color c = color;
    // A button tints the images of its own object (pressed, not interactable).
    if (const Button* b = GetComponent<Button>(); b && b->Enabled()) {
        const Color t = b->Tint();
        // Alphas multiply too: an image at alpha 0.5 under the default disabledColor draws at
        // 0.25.
        c = {c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a};
    }
    if (c.a <= 0.0f || rect.width <= 0.0f || rect.height <= 0.0f) return;
    if (sprite.empty())
        sink.FillRect(rect, c);
    else
        sink.Sprite(rect, sprite, c);
}

}  // namespace engine
