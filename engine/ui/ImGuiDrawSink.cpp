#include "engine/ui/ImGuiDrawSink.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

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

void ImGuiDrawSink::FillRect(const UiRect& r, Color color) { Plain(r, color); }

void ImGuiDrawSink::Plain(const UiRect& r, Color color) {
    const bool covers = width_ > 0.0f && r.x <= 0.0f && r.y <= 0.0f && r.XMax() >= width_ &&
                        r.YMax() >= height_;
    if (covers && UiDrawHook::CoversFoldable()) {
        const float a = Mathf::Clamp01(color.a);
        if (a <= 0.0f) return;
        const float c[3] = {Mathf::Clamp01(color.r), Mathf::Clamp01(color.g),
                            Mathf::Clamp01(color.b)};
        // What is already drawn lies under the cover: it takes the cover's transform itself.
        // Blending is linear in the colour, so the transformed draws over the covered scene
        // give the picture the draws and then the cover gave. Alpha stays as it was.
        for (ImDrawVert& v : list_->VtxBuffer) {
            ImU32 out = v.col & (0xFFu << IM_COL32_A_SHIFT);
            const int shifts[3] = {IM_COL32_R_SHIFT, IM_COL32_G_SHIFT, IM_COL32_B_SHIFT};
            for (int i = 0; i < 3; ++i) {
                const float x = static_cast<float>((v.col >> shifts[i]) & 0xFFu);
                const float y = x * (1.0f - a) + 255.0f * c[i] * a;
                out |= static_cast<ImU32>(std::lround(std::clamp(y, 0.0f, 255.0f))) << shifts[i];
            }
            v.col = out;
        }
        UiDrawHook::FoldCover(c[0], c[1], c[2], a);
        return;
    }
    list_->AddRectFilled(ImVec2(r.x, height_ - r.YMax()), ImVec2(r.XMax(), height_ - r.y), ToU32(color));
}

void ImGuiDrawSink::Sprite(const UiRect& r, std::string_view sprite, Color color) {
    const ImVec2 tl(r.x, height_ - r.YMax()), br(r.XMax(), height_ - r.y);
    // The plain white sprite tints to its colour everywhere, which the font atlas's white texel
    // does as well: drawn as a filled rectangle it joins the text's draw instead of breaking the
    // batch with a texture of its own (most panels and counters' backings are such sprites).
    if (sprite == "white") {
        Plain(r, color);
        return;
    }
    // A built-in shape comes from its copy in the font atlas when one is baked at about this
    // size: no texture of its own between the texts, and far fewer texels sampled than the full
    // image's mipmaps (most of a HUD's cost on a software rasteriser).
    UiDrawHook::AtlasSprite copy;
    if (UiDrawHook::AtlasCopy(sprite, std::max(r.width, r.height), copy)) {
        list_->AddImage(reinterpret_cast<ImTextureID>(copy.texture), tl, br,
                        ImVec2(copy.u0, copy.v0), ImVec2(copy.u1, copy.v1), ToU32(color));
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
        ImGuiDrawSink sink(ImGui::GetBackgroundDrawList(), screenW, screenH);
        if (ui) ui->Draw(sink);
        // A scene fade covers the interface too.
        if (SceneFade::Amount() > 0.0f) sink.FillRect({0.0f, 0.0f, screenW, screenH}, SceneFade::Cover());
    });
}

}  // namespace engine
