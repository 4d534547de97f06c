// When a window's frame lays out its interface, in a real GL context (SDL's offscreen driver):
// once a frame, in the middle of the scene's submission (while the shadow map is drawn), or by
// FinishFrame when no scene was drawn; the interface is drawn over the scene either way. Skipped
// without a GL 3.3 context, failed instead when the CI variable is set.

#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/WindowSurface.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/DirectionalLight.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/UiHook.h"
#include "tests/TestEnvironment.h"
#include "TestWindow.h"

using namespace engine;

namespace {

constexpr int kWidth = 320, kHeight = 240;

class InterfaceFrame : public testing::Test {
protected:
    void SetUp() override {
        surface_ = std::make_unique<WindowSurface>();
        std::string error;
        if (!surface_->Open(rendertest::HiddenWindow(kWidth, kHeight), &error)) {
            surface_.reset();
            SKIP_UNLESS_CI("no OpenGL 3.3 context here: " + error);
        }
        saved_ = UiDrawHook::Get();
        // A white panel over the left half; each layout counted, with the colour of its call.
        UiDrawHook::Set([this](float w, float h) {
            ++layouts_;
            const ImU32 colour = layouts_ == 1 ? IM_COL32(255, 255, 255, 255)
                                               : IM_COL32(255, 0, 255, 255);
            ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(w / 2, h), colour);
        });
        scene_ = std::make_unique<Scene>("Interface");
    }
    void TearDown() override {
        if (surface_) UiDrawHook::Set(saved_);
        scene_.reset();
        surface_.reset();
    }

    // A blue background, a shadowed red box in the right half, a light that casts.
    void BuildScene(bool shadows) {
        SceneObject* cam = scene_->CreateObject("Camera");
        cam->GetTransform().SetPosition({0, 0, -6});
        cam->AddComponent<Camera>()->backgroundColor = {0, 0, 1, 1};
        SceneObject* sun = scene_->CreateObject("Sun");
        sun->GetTransform().SetEulerAngles({50, -30, 0});
        sun->AddComponent<DirectionalLight>()->shadows = shadows;
        SceneObject* box = scene_->CreateObject("Box");
        box->GetTransform().SetPosition({1.5f, 0, 0});
        auto* m = box->AddComponent<MeshRenderer>();
        m->mesh = PrimitiveMesh::Box;
        m->color = {1, 0, 0, 1};
    }

    // The pixel at (x, y) from the top left of the last frame.
    std::array<int, 3> At(int x, int y) {
        std::vector<std::uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(surface_->GetRenderer().ReadFrame(rgba, w, h));
        if (rgba.empty()) return {-1, -1, -1};
        const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
        return {p[0], p[1], p[2]};
    }

    std::unique_ptr<WindowSurface> surface_;
    std::unique_ptr<Scene> scene_;
    UiDrawHook::Callback saved_;
    int layouts_ = 0;
};

TEST_F(InterfaceFrame, LaidOutOnceWithinTheSceneAndDrawnOverIt) {
    struct Case {
        const char* name;
        RenderQuality quality;
        float scale;
        bool camera, shadows;
    };
    const Case cases[] = {
        {"shadow map", RenderQuality::High, 1.0f, true, true},
        {"no shadow map", RenderQuality::Low, 1.0f, true, true},
        {"light without shadows", RenderQuality::High, 1.0f, true, false},
        {"scaled scene", RenderQuality::Medium, 0.5f, true, true},
        {"no camera", RenderQuality::High, 1.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene_ = std::make_unique<Scene>("Interface");
        if (c.camera) BuildScene(c.shadows);
        layouts_ = 0;
        surface_->GetRenderer().SetSettings({c.quality, c.scale});
        surface_->RenderScene(*scene_);
        EXPECT_EQ(layouts_, 1);  // before FinishFrame: within the scene's submission
        surface_->FinishFrame();
        EXPECT_EQ(layouts_, 1);
        EXPECT_EQ(At(10, kHeight / 2), (std::array<int, 3>{255, 255, 255}));
        if (c.camera) {
            // The scene beside the panel: the background, then the box.
            EXPECT_EQ(At(kWidth - 5, 5), (std::array<int, 3>{0, 0, 255}));
            const Vector3 face = Camera::Main()->WorldToScreenPoint({1.5f, 0, -0.5f});
            const std::array<int, 3> box =
                At(static_cast<int>(face.x), kHeight - 1 - static_cast<int>(face.y));
            EXPECT_GT(box[0], 100);
            EXPECT_GT(box[0], box[2] + 50);
        }
        surface_->Swap();
    }
    surface_->GetRenderer().SetSettings({});
}

// The interface redrawn over an unchanged picture (what render_bench's BM_UiAndPresent does).
TEST_F(InterfaceFrame, AFrameWithoutASceneStillLaysOutAndDrawsTheInterface) {
    BuildScene(true);
    surface_->RenderScene(*scene_);
    surface_->FinishFrame();
    surface_->Swap();
    ASSERT_EQ(layouts_, 1);
    for (int frame = 2; frame <= 3; ++frame) {
        surface_->FinishFrame();
        EXPECT_EQ(layouts_, frame);
        EXPECT_EQ(At(10, kHeight / 2), (std::array<int, 3>{255, 0, 255}));
        surface_->Swap();
    }
}

TEST_F(InterfaceFrame, ASceneDrawnTwiceBeforeTheFrameEndsDrawsTheLatestLayout) {
    BuildScene(true);
    surface_->RenderScene(*scene_);
    surface_->RenderScene(*scene_);
    surface_->FinishFrame();
    EXPECT_EQ(layouts_, 2);
    EXPECT_EQ(At(10, kHeight / 2), (std::array<int, 3>{255, 0, 255}));
    surface_->Swap();
    // And the frames after it go on as usual.
    surface_->RenderScene(*scene_);
    surface_->FinishFrame();
    EXPECT_EQ(layouts_, 3);
}

}  // namespace
