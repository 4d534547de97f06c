#pragma once

// What the user interface draws, as calls on a sink: the window draws them with ImGui, tests
// record them. Coordinates are screen pixels, origin at the bottom left, y up.

#include <string_view>

#include "engine/core/Math.h"

namespace engine {

struct UiRect {
    float x = 0, y = 0;           // bottom-left corner
    float width = 0, height = 0;

    float XMax() const { return x + width; }
    float YMax() const { return y + height; }
    Vector2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    bool operator==(const UiRect&) const = default;
};

enum class TextAlignment {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

class UiDrawSink {
public:
    virtual ~UiDrawSink() = default;
    virtual void FillRect(const UiRect& rect, Color color) = 0;
    // A sprite by name (assets/sprites or a built-in); the sink falls back to a plain rectangle.
    virtual void Sprite(const UiRect& rect, std::string_view sprite, Color color) = 0;
    // Lines split at '\n', each aligned within rect; sizePx is the font size in pixels.
    virtual void Text(const UiRect& rect, std::string_view text, float sizePx, TextAlignment alignment,
                      Color color) = 0;
    virtual void Circle(Vector2 center, float radius, Color color, bool filled) = 0;
    virtual void Line(Vector2 a, Vector2 b, Color color, float thickness) = 0;
};

}  // namespace engine
