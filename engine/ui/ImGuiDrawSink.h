#pragma once

// Draws the user interface into an ImGui draw list (the window's UI pass).

#include "engine/ui/UiDraw.h"

struct ImDrawList;

namespace engine {

class ImGuiDrawSink final : public UiDrawSink {
public:
    // screenHeight flips our bottom-left origin to ImGui's top-left one.
    ImGuiDrawSink(ImDrawList* list, float screenHeight) : list_(list), height_(screenHeight) {}

    void FillRect(const UiRect& rect, Color color) override;
    void Sprite(const UiRect& rect, std::string_view sprite, Color color) override;
    void Text(const UiRect& rect, std::string_view text, float sizePx, TextAlignment alignment,
              Color color) override;
    void Circle(Vector2 center, float radius, Color color, bool filled) override;
    void Line(Vector2 a, Vector2 b, Color color, float thickness) override;

private:
    ImDrawList* list_;
    float height_;
};

// Registers the callback through which the window runner has the current scene's UI drawn.
void InstallUiDrawHook();

}  // namespace engine
