#pragma once

// A scene that runs frames at a fixed frame time, with the process-wide state the render module
// reads (time, input, screen, overlay) reset for each test.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Gizmos.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/DebugOverlay.h"
#include "engine/render/Screen.h"

namespace rendertest {

class SceneFixture : public ::testing::Test {
protected:
    SceneFixture() {
        engine::Time::Reset();
        engine::Input::Reset();
        engine::Screen::Reset();
        engine::DebugOverlay::SetEnabled(false);
        engine::Gizmos::Clear();
        engine::DebugLines::Clear();
        scene = std::make_unique<engine::Scene>("Test");
    }
    ~SceneFixture() override {
        scene.reset();
        engine::DebugOverlay::SetEnabled(false);
    }

    // What a runner does for one frame, minus the drawing.
    void Frame(float dt = 1.0f / 60.0f) {
        engine::Input::BeginFrame();
        scene->RunFrame(dt);
        engine::DebugOverlay::RunPass(*scene);
        engine::DebugOverlay::EndFrame();
        scene->EndFrame();
    }
    void Frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) Frame(dt);
    }

    std::unique_ptr<engine::Scene> scene;
};

}  // namespace rendertest
