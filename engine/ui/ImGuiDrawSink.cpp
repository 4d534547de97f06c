#include "engine/ui/ImGuiDrawSink.h"

#include <imgui.h>

#include <cfloat>

#include "engine/data/SceneFade.h"
#include "engine/data/SceneManager.h"
#include "engine/render/UiHook.h"
#include "engine/ui/UiSystem.h"

namespace engine {

namespace {
ImU32 ToU32(Color c) {
    return ImGui::ColorConvertFloat4ToU32(
        ImVec4(Mathf::Clamp01(c.r), Mathf::Clamp01(c.g), Mathf::Clamp01(c.b), Mathf::Clamp01(c.a)));
}
}  // namespace

void ImGuiDrawSink::FillRect(const UiRect& r, Color color) {
    list_->AddRectFilled(ImVec2(r.x, height_ - r.YMax()), ImVec2(r.XMax(), height_ - r.y), ToU32(color));
}

void ImGuiDrawSink::Sprite(const UiRect& r, std::string_view sprite, Color color) {
    const ImVec2 tl(r.x, height_ - r.YMax()), br(r.XMax(), height_ - r.y);
    // The plain white sprite tints to its colour everywhere, which the font atlas's white texel
    // does as well: drawn as a filled rectangle it joins the text's draw instead of breaking the
    // batch with a texture of its own (most panels and counters' backings are such sprites).
    if (sprite == "white") {
        list_->AddRectFilled(tl, br, ToU32(color));
        return;
    }
    if (void* tex = UiDrawHook::Texture(sprite)) {
        list_->AddImage(reinterpret_cast<ImTextureID>(tex), tl, br, ImVec2(0, 0), ImVec2(1, 1), ToU32(color));
        return;
    }
    // No texture (headless renderer, missing file): keep the shape readable.
    const Vector2 c = r.Center();
    const float radius = std::min(r.width, r.height) * 0.5f;
    if (sprite == "circle")
        list_->AddCircleFilled(ImVec2(c.x, height_ - c.y), radius, ToU32(color));
    else if (sprite == "ring")
        list_->AddCircle(ImVec2(c.x, height_ - c.y), radius * 0.9f, ToU32(color), 0, radius * 0.15f);
    else
        list_->AddRectFilled(tl, br, ToU32(color));
}

void ImGuiDrawSink::Text(const UiRect& r, std::string_view text, float sizePx, TextAlignment alignment,
                         Color color) {
    ImFont* font = UiDrawHook::Font(sizePx);
    if (!font) font = ImGui::GetFont();
    if (!font || text.empty()) return;
    int lines = 1;
    for (char ch : text) lines += ch == '\n';
    const float blockHeight = sizePx * static_cast<float>(lines);
    const int column = static_cast<int>(alignment) % 3;  // left, centre, right
    const int row = static_cast<int>(alignment) / 3;     // upper, middle, lower
    // Top of the block in ImGui's downward y.
    float top = height_ - r.YMax();
    if (row == 1) top += (r.height - blockHeight) * 0.5f;
    if (row == 2) top += r.height - blockHeight;
    const ImU32 col = ToU32(color);
    const char* begin = text.data();
    const char* const end = text.data() + text.size();
    while (begin <= end) {
        const char* lineEnd = begin;
        while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
        float x = r.x;
        if (column != 0) {
            const float w = font->CalcTextSizeA(sizePx, FLT_MAX, 0.0f, begin, lineEnd).x;
            x = column == 1 ? r.x + (r.width - w) * 0.5f : r.XMax() - w;
        }
        if (lineEnd > begin) list_->AddText(font, sizePx, ImVec2(x, top), col, begin, lineEnd);
        top += sizePx;
        if (lineEnd == end) break;
        begin = lineEnd + 1;
    }
}

void ImGuiDrawSink::Circle(Vector2 c, float radius, Color color, bool filled) {
    if (filled)
        list_->AddCircleFilled(ImVec2(c.x, height_ - c.y), radius, ToU32(color));
    else
        list_->AddCircle(ImVec2(c.x, height_ - c.y), radius, ToU32(color));
}

void ImGuiDrawSink::Line(Vector2 a, Vector2 b, Color color, float thickness) {
    list_->AddLine(ImVec2(a.x, height_ - a.y), ImVec2(b.x, height_ - b.y), ToU32(color), thickness);
}

void InstallUiDrawHook() {
    UiDrawHook::Set([](float screenW, float screenH) {
        // The active scene's UI; a scene run outside the scene manager (tools, tests) falls
        // back to the newest one.
        Scene* active = SceneManager::Active();
        UiSystem* ui = active ? active->FindSystem<UiSystem>() : UiSystem::Current();
        ImGuiDrawSink sink(ImGui::GetBackgroundDrawList(), screenH);
        if (ui) ui->Draw(sink);
        // A scene fade covers the interface too.
        if (SceneFade::Amount() > 0.0f) sink.FillRect({0.0f, 0.0f, screenW, screenH}, SceneFade::Cover());
    });
}

}  // namespace engine
