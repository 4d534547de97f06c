// The built-in shapes the interface draws, from their copies in the font atlas, in a real GL
// context (SDL's offscreen driver): they look as the sprites' own textures drew them, and a HUD of
// hearts, names, panels and a stick is one draw with one texture. Skipped without a GL 3.3
// context, failed instead when the CI variable is set.

#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/WindowSurface.h"
#include "engine/core/Scene.h"
#include "engine/render/ImGuiLayer.h"
#include "engine/render/UiHook.h"
#include "engine/ui/ImGuiDrawSink.h"
#include "tests/TestEnvironment.h"
#include "TestWindow.h"

using namespace engine;

namespace {

constexpr int kWidth = 320, kHeight = 240;

class AtlasSprites : public testing::Test {
protected:
    void SetUp() override {
        surface_ = std::make_unique<WindowSurface>();
        std::string error;
        if (!surface_->Open(rendertest::HiddenWindow(kWidth, kHeight), &error)) {
            std::fprintf(stderr, "no GL context: %s\n", error.c_str());
            surface_.reset();
        }
        saved_ = UiDrawHook::Get();
        scene_ = std::make_unique<Scene>("Atlas");
    }
    void TearDown() override {
        UiDrawHook::Set(saved_);
        scene_.reset();
        surface_.reset();
    }

    // One frame whose interface is `draw`, read back (RGBA rows top to bottom).
    std::vector<std::uint8_t> Frame(const std::function<void(UiDrawSink&)>& draw) {
        UiDrawHook::Set([&](float w, float h) {
            ImGuiDrawSink sink(ImGui::GetBackgroundDrawList(), w, h);
            draw(sink);
        });
        surface_->RenderScene(*scene_);
        surface_->FinishFrame();
        std::vector<std::uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(surface_->GetRenderer().ReadFrame(rgba, w, h));
        surface_->Swap();
        return rgba;
    }
    // The textures of the background list's draws of the last frame, in order.
    static std::vector<ImTextureID> Draws() {
        std::vector<ImTextureID> out;
        const ImDrawData* data = ImGui::GetDrawData();
        if (!data) return out;
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawCmd& c : data->CmdLists[l]->CmdBuffer)
                if (c.ElemCount > 0) out.push_back(c.TextureId);
        return out;
    }

    std::unique_ptr<WindowSurface> surface_;
    std::unique_ptr<Scene> scene_;
    UiDrawHook::Callback saved_;
};

struct Difference {
    int largest = 0;
    int over24 = 0;  // pixels with a channel more than 24 apart
    double mean = 0;
};

Difference Compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    Difference d;
    if (a.size() != b.size() || a.empty()) return {255, 1 << 30, 255};
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) {
        int most = 0;
        for (std::size_t k = i; k < i + 4 && k < a.size(); ++k) {
            const int e = std::abs(int(a[k]) - int(b[k]));
            most = std::max(most, e);
            sum += e;
        }
        d.largest = std::max(d.largest, most);
        d.over24 += most > 24;
    }
    d.mean = sum / static_cast<double>(a.size());
    return d;
}

// How many channels differ from the background at all: the shape was drawn.
int Drawn(const std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& empty) {
    int n = 0;
    for (std::size_t i = 0; i < frame.size() && i < empty.size(); ++i) n += frame[i] != empty[i];
    return n;
}

}  // namespace

// At sizes on a copy, between two copies, and below the smallest, a shape from the atlas is the
// shape its own mipmapped texture drew: a pixel here and there of an edge may differ a little.
TEST_F(AtlasSprites, AShapeFromTheAtlasLooksAsFromItsOwnTexture) {
    if (!surface_) SKIP_UNLESS_CI("no OpenGL 3.3 context here");
    const UiDrawHook::AtlasProvider atlas = UiDrawHook::GetAtlasProvider();
    ASSERT_NE(atlas, nullptr);
    const std::vector<std::uint8_t> empty = Frame([](UiDrawSink&) {});
    const struct {
        const char* sprite;
        float size;
        double meanTolerance;
    } cases[] = {{"ring", 32, 3},
                 {"ring", 41.5f, 3},
                 {"ring", 100, 3},
                 {"circle", 27, 3},
                 {"circle", 120, 3},
                 {"ring", 128, 3},
                 // Below the smallest copy, minified without mipmaps.
                 {"circle", 6, 8},
                 // Beyond the largest copy: the texture, as ever.
                 {"ring", 230, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sprite) + " at " + std::to_string(c.size));
        const auto draw = [&](UiDrawSink& sink) {
            // Off the pixel grid, tinted and translucent, as a heart is.
            sink.Sprite({5.25f, 4.5f, c.size, c.size}, c.sprite, {1.0f, 0.3f, 0.35f, 0.9f});
        };
        const std::vector<std::uint8_t> fromAtlas = Frame(draw);
        UiDrawHook::SetAtlasProvider(nullptr);
        const std::vector<std::uint8_t> fromTexture = Frame(draw);
        UiDrawHook::SetAtlasProvider(atlas);
        EXPECT_GT(Drawn(fromAtlas, empty), c.size);
        const Difference d = Compare(fromAtlas, fromTexture);
        // The texture clamps its border texels outwards, the copy filters into its margin: the
        // pixels the quad's border cuts in half may differ by a third; inside, far less.
        EXPECT_LE(d.largest, 96);
        EXPECT_LE(d.over24, 4 * c.size);
        // Over the shape's own box, not the whole frame.
        EXPECT_LE(d.mean * kWidth * kHeight / (c.size * c.size), c.meanTolerance);
    }
}

// Hearts, their names, a panel and the stick's circles: one draw, on the font atlas; so are all
// the copies. A shape larger than the largest copy still draws, from its own texture.
TEST_F(AtlasSprites, AHudOfHeartsNamesPanelsAndAStickIsOneDraw) {
    if (!surface_) SKIP_UNLESS_CI("no OpenGL 3.3 context here");
    Frame([](UiDrawSink& sink) {
        for (int bar = 0; bar < 3; ++bar) {
            const float x = 20.0f + 100.0f * bar;
            sink.Sprite({x, 180.0f, 90.0f, 30.0f}, "white", {0.1f, 0.1f, 0.2f, 0.6f});
            sink.Text({x, 200.0f, 90.0f, 20.0f}, "Player", 14.0f, TextAlignment::MiddleCenter,
                      Color::White());
            for (int h = 0; h < 3; ++h)
                sink.Sprite({x + 5.0f + 25.0f * h, 182.0f, 22.0f, 22.0f}, "ring",
                            {1.0f, 0.2f, 0.3f, 1.0f});
        }
        sink.Circle({60.0f, 60.0f}, 50.0f, {1, 1, 1, 0.35f}, true);
        sink.Circle({70.0f, 65.0f}, 20.0f, {1, 1, 1, 0.8f}, true);
        sink.Sprite({200.0f, 40.0f, 64.0f, 64.0f}, "circle", Color::White());
        sink.Sprite({200.0f, 120.0f, 128.0f, 100.0f}, "ring", Color::White());
    });
    const std::vector<ImTextureID> draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0], ImGui::GetIO().Fonts->TexID);
    // As the layer counts it for the frame figures.
    EXPECT_EQ(surface_->Interface().LastFrame().draws, 1);
    EXPECT_EQ(surface_->Interface().LastFrame().textures, 1);

    for (int size : ImGuiLayer::kAtlasSpriteSizes) {
        UiDrawHook::AtlasSprite copy;
        ASSERT_TRUE(UiDrawHook::AtlasCopy("ring", static_cast<float>(size), copy)) << size;
        EXPECT_EQ(copy.size, size);
        EXPECT_EQ(copy.texture, ImGui::GetIO().Fonts->TexID);
        UiDrawHook::AtlasSprite between;
        if (size > 8) {
            ASSERT_TRUE(UiDrawHook::AtlasCopy("circle", size - 0.5f, between));
            EXPECT_EQ(between.size, size);  // the copy at or above, never one to magnify
        }
    }
    UiDrawHook::AtlasSprite none;
    EXPECT_FALSE(UiDrawHook::AtlasCopy("arrow", 32, none));
    EXPECT_FALSE(UiDrawHook::AtlasCopy("ring", 128.5f, none));

    Frame([](UiDrawSink& sink) {
        sink.Text({0, 0, 100, 20}, "Player", 14.0f, TextAlignment::MiddleCenter, Color::White());
        sink.Sprite({20.0f, 20.0f, 300.0f, 200.0f}, "ring", Color::White());
    });
    const std::vector<ImTextureID> large = Draws();
    ASSERT_EQ(large.size(), 2u);
    EXPECT_NE(large[1], ImGui::GetIO().Fonts->TexID);
    EXPECT_EQ(surface_->Interface().LastFrame().draws, 2);
    EXPECT_EQ(surface_->Interface().LastFrame().textures, 2);
}

// Plain rectangles are drawn apart from the atlas's shapes and text: what is drawn over what
// stays as the interface ordered it, and a plain colour is the colour asked for.
TEST_F(AtlasSprites, PlainRectanglesKeepTheirPlaceInTheDrawOrder) {
    if (!surface_) SKIP_UNLESS_CI("no OpenGL 3.3 context here");
    const std::vector<std::uint8_t> frame = Frame([](UiDrawSink& sink) {
        sink.Sprite({20.0f, 100.0f, 200.0f, 60.0f}, "white", Color::Red());
        sink.Text({20.0f, 100.0f, 200.0f, 60.0f}, "MMMMM", 40.0f, TextAlignment::MiddleCenter,
                  Color::White());
        sink.Sprite({20.0f, 100.0f, 100.0f, 60.0f}, "white", Color::Blue());  // the text's left
        sink.Sprite({240.0f, 20.0f, 60.0f, 60.0f}, "white", {0.0f, 0.0f, 0.0f, 0.5f});
    });
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(kWidth * kHeight * 4));
    auto at = [&](int x, int yUp) {  // y from the bottom, as the interface lays out
        const std::uint8_t* p =
            &frame[(static_cast<std::size_t>(kHeight - 1 - yUp) * kWidth + x) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    int textLeft = 0, textRight = 0;
    for (int y = 102; y < 158; ++y)
        for (int x = 22; x < 218; ++x) {
            if (x >= 118 && x < 122) continue;
            const std::array<int, 3> c = at(x, y);
            const bool text = c[1] > 60;  // neither panel has any green
            (x < 120 ? textLeft : textRight) += text;
        }
    EXPECT_EQ(textLeft, 0) << "the blue panel lies over the text";
    EXPECT_GT(textRight, 100) << "the text lies over the red panel";
    EXPECT_EQ(at(25, 105), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(at(215, 105)[0], 255);
    // Half black over the background (0.1, 0.1, 0.12 of 255).
    const std::array<int, 3> dimmed = at(270, 50);
    EXPECT_NEAR(dimmed[0], 13, 1);
    EXPECT_NEAR(dimmed[2], 15, 1);
}
