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

}  // namespace
