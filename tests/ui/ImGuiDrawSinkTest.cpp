// The window's UI pass: what the sink puts in ImGui's draw list, without a GL context.

#include "engine/ui/ImGuiDrawSink.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <string_view>

#include "engine/render/UiHook.h"

using namespace engine;

namespace {

// Textures as the window's layer hands them out: one id per sprite name.
void* FakeTexture(std::string_view sprite) {
    if (sprite == "white") return reinterpret_cast<void*>(std::intptr_t{2});
    if (sprite == "circle") return reinterpret_cast<void*>(std::intptr_t{6});
    return nullptr;
}

class ImGuiSink : public testing::Test {
protected:
    void SetUp() override {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // no imgui.ini wherever the test runs
        io.DisplaySize = ImVec2(1280, 720);
        io.Fonts->AddFontDefault();
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::intptr_t{3}));
        UiDrawHook::SetProviders(nullptr, &FakeTexture);
        ImGui::NewFrame();
    }
    void TearDown() override {
        ImGui::EndFrame();
        UiDrawHook::SetProviders(nullptr, nullptr);
        UiDrawHook::SetAtlasProvider(nullptr);
        ImGui::DestroyContext(context_);
    }
    // The draw commands that draw something, by texture.
    static std::vector<std::intptr_t> Draws(const ImDrawList& list) {
        std::vector<std::intptr_t> out;
        for (const ImDrawCmd& c : list.CmdBuffer)
            if (c.ElemCount > 0) out.push_back(reinterpret_cast<std::intptr_t>(c.TextureId));
        return out;
    }
    ImGuiContext* context_ = nullptr;
};

TEST_F(ImGuiSink, PlainPanelsJoinTheTextsDrawInsteadOfBindingTheWhiteSprite) {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    ImGuiDrawSink sink(list, 720.0f);
    // Three counters as the HUD draws them: a backing, a caption and a value each.
    for (int i = 0; i < 3; ++i) {
        const UiRect box{100.0f + 200.0f * i, 600.0f, 170.0f, 84.0f};
        sink.Sprite(box, "white", {0.08f, 0.1f, 0.16f, 0.6f});
        sink.Text(box, "COINS", 20.0f, TextAlignment::UpperCenter, {1, 1, 1, 1});
        sink.Text(box, "12", 40.0f, TextAlignment::LowerCenter, {1, 1, 1, 1});
    }
    EXPECT_EQ(Draws(*list), std::vector<std::intptr_t>({3})) << "one draw, on the font atlas";
    // The backing keeps its exact colour and covers its rectangle (ImGui's y runs down).
    const ImDrawVert& v = list->VtxBuffer[0];
    EXPECT_EQ(v.col, ImGui::ColorConvertFloat4ToU32(ImVec4(0.08f, 0.1f, 0.16f, 0.6f)));
    EXPECT_FLOAT_EQ(v.pos.x, 100.0f);
    EXPECT_FLOAT_EQ(v.pos.y, 720.0f - 684.0f);
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    EXPECT_FLOAT_EQ(v.uv.x, white.x);
    EXPECT_FLOAT_EQ(v.uv.y, white.y);

    // A shaped sprite still has its own texture; an unknown one falls back to a rectangle.
    sink.Sprite({0, 0, 240, 240}, "circle", {1, 1, 1, 0.3f});
    sink.Sprite({0, 0, 50, 50}, "nothing-loaded", {1, 1, 1, 1});
    EXPECT_EQ(Draws(*list), std::vector<std::intptr_t>({3, 6, 3}));
}

// A full-screen dim is folded into the scene's stretch where the runner allows it: nothing is
// drawn for it, what was drawn before it takes its colour transform, and what comes after is as
// it was. Blending is linear, so over the tinted scene that is the picture the layers gave.
TEST_F(ImGuiSink, AFullScreenCoverFoldsIntoTheSceneWhereTheRunnerAllowsIt) {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const Color panel{0.2f, 0.4f, 1.0f, 0.5f};
    const Color dim{0.0f, 0.0f, 0.0f, 0.75f};
    const UiRect screen{0.0f, 0.0f, 1280.0f, 720.0f};

    UiDrawHook::BeginCovers(true);
    ImGuiDrawSink sink(list, 1280.0f, 720.0f);
    sink.Sprite({10, 10, 100, 40}, "white", panel);
    const int panelVertices = list->VtxBuffer.Size;
    sink.Sprite(screen, "white", dim);
    EXPECT_EQ(list->VtxBuffer.Size, panelVertices) << "the cover itself draws nothing";
    // The panel under the dim: each channel a quarter of what it was, alpha kept.
    const ImU32 col = list->VtxBuffer[0].col;
    EXPECT_EQ((col >> IM_COL32_R_SHIFT) & 0xFF, 13u);   // 51 * 0.25
    EXPECT_EQ((col >> IM_COL32_G_SHIFT) & 0xFF, 26u);   // 102 * 0.25
    EXPECT_EQ((col >> IM_COL32_B_SHIFT) & 0xFF, 64u);   // 255 * 0.25
    EXPECT_EQ((col >> IM_COL32_A_SHIFT) & 0xFF, 128u);
    // What comes after the cover is drawn as it is; a second cover composes with the first.
    sink.Text({0, 300, 1280, 100}, "You Lose", 56.0f, TextAlignment::MiddleCenter, {1, 1, 1, 1});
    const int textVertices = list->VtxBuffer.Size;
    sink.FillRect({-5, -5, 1300, 800}, {1.0f, 1.0f, 1.0f, 0.5f});
    EXPECT_EQ(list->VtxBuffer.Size, textVertices);
    const UiDrawHook::ColorTransform& t = UiDrawHook::Covers();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(t.mul[i], 0.125f);
        EXPECT_FLOAT_EQ(t.add[i], 0.5f);
    }

    // Less than the whole screen, or no stretch to fold into, or a sink that does not know the
    // screen's width: drawn like any other rectangle.
    const struct {
        bool foldable;
        bool knowsWidth;
        UiRect rect;
    } drawn[] = {
        {true, true, {0, 0, 1279, 720}},
        {false, true, screen},
        {true, false, screen},
    };
    for (const auto& c : drawn) {
        UiDrawHook::BeginCovers(c.foldable);
        ImGuiDrawSink other = c.knowsWidth ? ImGuiDrawSink(list, 1280.0f, 720.0f)
                                           : ImGuiDrawSink(list, 720.0f);
        const int before = list->VtxBuffer.Size;
        other.FillRect(c.rect, dim);
        EXPECT_EQ(list->VtxBuffer.Size, before + 4);
        EXPECT_FLOAT_EQ(UiDrawHook::Covers().mul[0], 1.0f);
    }
    UiDrawHook::BeginCovers(false);
}

// A built-in shape with a copy in the font atlas at its size is drawn from the copy: a heart
// among the names joins their draw, its quad spans exactly the copy's texels, and the size asked
// for is the shape's larger side. Without a copy that large it has its own texture again.
float gAskedSize = 0;
bool FakeAtlas(std::string_view sprite, float sizePx, UiDrawHook::AtlasSprite& out) {
    gAskedSize = sizePx;
    if (sprite != "circle" || sizePx > 64) return false;
    out = {reinterpret_cast<void*>(std::intptr_t{3}), 0.25f, 0.5f, 0.75f, 0.625f, 64};
    return true;
}

TEST_F(ImGuiSink, AShapeWithACopyInTheFontAtlasJoinsTheTextsDraw) {
    UiDrawHook::SetAtlasProvider(&FakeAtlas);
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    ImGuiDrawSink sink(list, 720.0f);
    sink.Text({0, 600, 100, 20}, "Bolt", 14.0f, TextAlignment::MiddleCenter, {1, 1, 1, 1});
    const int before = list->VtxBuffer.Size;
    sink.Sprite({10, 580, 40, 24}, "circle", {1, 0.2f, 0.3f, 1});
    EXPECT_FLOAT_EQ(gAskedSize, 40.0f);
    ASSERT_EQ(list->VtxBuffer.Size, before + 4);
    const ImDrawVert& topLeft = list->VtxBuffer[before];
    const ImDrawVert& bottomRight = list->VtxBuffer[before + 2];
    EXPECT_FLOAT_EQ(topLeft.pos.x, 10.0f);
    EXPECT_FLOAT_EQ(topLeft.pos.y, 720.0f - 604.0f);
    EXPECT_FLOAT_EQ(topLeft.uv.x, 0.25f);
    EXPECT_FLOAT_EQ(topLeft.uv.y, 0.5f);
    EXPECT_FLOAT_EQ(bottomRight.pos.x, 50.0f);
    EXPECT_FLOAT_EQ(bottomRight.uv.x, 0.75f);
    EXPECT_FLOAT_EQ(bottomRight.uv.y, 0.625f);
    sink.Text({0, 560, 100, 20}, "Mango", 14.0f, TextAlignment::MiddleCenter, {1, 1, 1, 1});
    EXPECT_EQ(Draws(*list), std::vector<std::intptr_t>({3}));

    sink.Sprite({0, 0, 65, 65}, "circle", {1, 1, 1, 1});
    EXPECT_EQ(Draws(*list), std::vector<std::intptr_t>({3, 6}));
    UiDrawHook::SetAtlasProvider(nullptr);
}

}  // namespace
