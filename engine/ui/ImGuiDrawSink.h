#pragma once

// Draws the user interface into an ImGui draw list (the window's UI pass).

#include "engine/ui/UiDraw.h"

struct ImDrawList;

namespace engine {

class ImGuiDrawSink final : public UiDrawSink {
public:
    // screenHeight flips our bottom-left origin to ImGui's top-left one.
    ImGuiDrawSink(ImDrawList* list, float screenHeight) : list_(list), height_(screenHeight) {}
    // With the screen's width as well, a rectangle over the whole screen is a cover that may be
    // folded into the scene's stretch (UiDrawHook::BeginCovers).
    ImGuiDrawSink(ImDrawList* list, float screenWidth, float screenHeight)
        : list_(list), width_(screenWidth), height_(screenHeight) {}

    void FillRect(const UiRect& rect, Color color) override;
    void Sprite(const UiRect& rect, std::string_view sprite, Color color) override;
    void Text(const UiRect& rect, std::string_view text, float sizePx, TextAlignment alignment,
              Color color) override;
    void Circle(Vector2 center, float radius, Color color, bool filled) override;
    void Line(Vector2 a, Vector2 b, Color color, float thickness) override;

private:
    // A plain rectangle: folded when it covers the screen and the runner allows it, else drawn.
    void Plain(const UiRect& rect, Color color);

    ImDrawList* list_;
    float width_ = -1.0f;  // unknown: nothing is folded
    float height_;
};

// Registers the callback through which the window runner has the current scene's UI drawn.
void InstallUiDrawHook();

}  // namespace engine
