#pragma once

// A text label: UTF-8 text (lines split at '\n'), colour with alpha, font size in canvas units,
// alignment inside its rectangle. The font has Latin, Cyrillic and "∞".

#include <string>

#include "engine/core/Math.h"
#include "engine/ui/UiElement.h"

namespace engine {

class Registry;

class Text : public UiElement {
public:
    std::string text;
    Color color = Color::White();
    float fontSize = 24.0f;
    TextAlignment alignment = TextAlignment::MiddleCenter;
    // Labels let presses through to what lies behind them unless this is set.
    bool raycastTarget = false;

    static void Register(Registry& r);

    void SetText(std::string value) { text = std::move(value); }
    const std::string& GetText() const { return text; }
    void SetColor(Color c) { color = c; }
    Color GetColor() const { return color; }

    void DrawUi(UiDrawSink& sink, const UiRect& rect, float scale) override;
    bool IsRaycastTarget() const override { return raycastTarget; }
};

}  // namespace engine
