/*
 * Runs scene frames with the debug overlay off, on and off again and checks which shapes and lines
 * are left recorded. A marker component counts its overlay callbacks and records two gizmos in
 * each, so the count and the command list must agree. Timed debug lines are checked through the
 * same frame cycle, by how many are still listed after a frame ends.
 */
#include "engine/render/DebugOverlay.h"

#include "RenderTestSupport.h"
#include "engine/core/SceneObject.h"

using namespace engine;

namespace {

struct Marker : Component {
    int calls = 0;
    void OnDrawOverlay() override {
        ++calls;
        Gizmos::SetColor(Color::Red());
        Gizmos::SetMatrix(GetTransform().LocalToWorldMatrix());
        Gizmos::DrawCube({0, 0, 0}, {1, 2, 3});
        Gizmos::DrawSphere({0, 1, 0}, 0.5f);
    }
};

class DebugOverlayTest : public rendertest::SceneFixture {};

TEST_F(DebugOverlayTest, F3TogglesThePassAndOnlyAnOpenPassRecords) {
    auto* marker = scene->CreateObject("M")->AddComponent<Marker>();
    Frame();
    EXPECT_EQ(marker->calls, 0);
    EXPECT_TRUE(Gizmos::Commands().empty());

    // The tap must come after the input frame begins and before the scene runs, so this frame is
    // spelled out instead of calling Frame().
    Input::BeginFrame();
    Input::InjectKeyTap(Key::F3);
    scene->RunFrame(1 / 60.f);
    DebugOverlay::RunPass(*scene);
    EXPECT_TRUE(DebugOverlay::Enabled());
    EXPECT_EQ(marker->calls, 1);
    // One callback records the cube and then the sphere; leftovers or a second pass would give
    // another size.
    ASSERT_EQ(Gizmos::Commands().size(), 2u);
    EXPECT_EQ(Gizmos::Commands()[0].kind, GizmoKind::Cube);
    EXPECT_EQ(Gizmos::Commands()[0].color, Color::Red());
    scene->EndFrame();

    Frame();  // still on (F3 was held only one frame); the pass starts afresh
    EXPECT_EQ(marker->calls, 2);
    EXPECT_EQ(Gizmos::Commands().size(), 2u);

    Input::BeginFrame();
    Input::InjectKeyTap(Key::F3);
    scene->RunFrame(1 / 60.f);
    DebugOverlay::RunPass(*scene);
    scene->EndFrame();
    EXPECT_FALSE(DebugOverlay::Enabled());
    EXPECT_EQ(marker->calls, 2);
    EXPECT_TRUE(Gizmos::Commands().empty());  // last frame's shapes do not linger
}

TEST_F(DebugOverlayTest, DisabledComponentsDrawNothing) {
    DebugOverlay::SetEnabled(true);
    auto* marker = scene->CreateObject("M")->AddComponent<Marker>();
    marker->SetEnabled(false);
    Frame();
    EXPECT_EQ(marker->calls, 0);
}

TEST_F(DebugOverlayTest, DebugLinesLastTheirDuration) {
    Frame(0.125f);
    // 0.25 s covers two 0.125 s frames after the one that drew it: still listed after the first,
    // gone after the second.
    DebugLines::Draw({0, 0, 0}, {1, 0, 0}, Color::Green(), 0.25f);
    DebugLines::Draw({0, 0, 0}, {0, 1, 0});  // one frame
    DebugOverlay::EndFrame();                // the frame the lines were drawn in ends
    EXPECT_EQ(DebugLines::Lines().size(), 1u);
    Frame(0.125f);
    EXPECT_EQ(DebugLines::Lines().size(), 1u);
    Frame(0.125f);
    EXPECT_TRUE(DebugLines::Lines().empty());
}

}  // namespace
