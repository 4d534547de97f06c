#pragma once

// A filled rectangle: a sprite (a file under assets/sprites or a built-in: "circle", "ring",
// "white") tinted by colour, or a plain colour when the sprite is empty. Images stop presses by
// default, so a panel covers the buttons behind it.

#include <string>

#include "engine/core/Math.h"
#include "engine/ui/UiElement.h"

namespace engine {

class Registry;

class Image : public UiElement {
public:
    std::string sprite;
    Color color = Color::White();
    bool raycastTarget = true;

    static void Register(Registry& r);

    void SetSprite(std::string name) { sprite = std::move(name); }
    const std::string& GetSprite() const { return sprite; }
    void SetColor(Color c) { color = c; }
    Color GetColor() const { return color; }

    void DrawUi(UiDrawSink& sink, const UiRect& rect, float scale) override;
    bool IsRaycastTarget() const override { return raycastTarget; }
};

}  // namespace engine
