/*
 * Runs the demonstration component against a straight spline whose answers can be worked out by
 * hand, then inspects the lines it leaves in the shared DebugLines list. The rig's constructor
 * runs one frame; the lines and the measured length appear only once Overlay is called.
 */
#include "game/spline/HowUseSplineWithScript.h"

#include <gtest/gtest.h>

#include "SplineTestRig.h"

using namespace spline_test;
using engine::DebugLines;
using game::HowUseSplineWithScript;

namespace {

// The straight path along x (nodes at 0, 3, 6) and the demonstration object at (4, 2, 0).
struct DemoRig : SplineRig {
    HowUseSplineWithScript* demo = nullptr;
    DemoRig() {
        Straight(AxisX(), {0, 3, 6});
        SceneObject* o = scene.CreateObject("Demo");
        o->GetTransform().SetPosition({4, 2, 0});
        demo = o->AddComponent<HowUseSplineWithScript>();
        demo->m_AttachSpline.Reset(spline);
        Frame();
    }
};

}  // namespace

TEST(HowUseSplineWithScript, DrawsNearestPointAndTangentLines) {
    DemoRig rig;
    // The rig has already run a frame, so -1 shows that the length is not measured there.
    EXPECT_EQ(rig.demo->m_fAttachSplineLength, -1.0f);
    rig.Overlay();
    const auto& lines = DebugLines::Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].from, Vector3(4, 2, 0));
    // The object is at (4, 2, 0) and the path lies on the x axis, so the nearest point is straight
    // below at x = 4.
    ExpectVec(lines[0].to, {4, 0, 0}, 1e-3f);
    // The tangent line reaches 10 units to each side of the nearest point: 4 + 10 = 14 and 4 - 10
    // = -6.
    ExpectVec(lines[1].from, {14, 0, 0}, 1e-3f);
    ExpectVec(lines[1].to, {-6, 0, 0}, 1e-3f);
    for (const auto& l : lines) {
        EXPECT_EQ(l.color, engine::Color::Red());
        EXPECT_EQ(l.expires, engine::Time::GameTime());  // this frame only
    }
    EXPECT_EQ(rig.demo->m_fAttachSplineLength, rig.spline->Length());
    EXPECT_NEAR(rig.demo->m_fAttachSplineLength, 6.0f, 1e-5f);
}

TEST(HowUseSplineWithScript, FlagsColourAndSplineOptions) {
    struct Case {
        bool position, tangent, drawDebug;
        std::size_t lines;
    };
    const Case cases[] = {
        {true, true, false, 2},  // the demonstration does not consult the spline's options
        {true, false, true, 1},
        {false, true, true, 1},
        {false, false, true, 0},
    };
    for (const Case& k : cases) {
        // The counts are exact, so each case needs a new rig and no lines carried over from the
        // one before.
        DemoRig rig;
        rig.demo->m_bShowNearestPosition = k.position;
        rig.demo->m_bShowNearestTangent = k.tangent;
        rig.demo->m_ShowColor = engine::Color::Cyan();
        rig.spline->m_optionDebug.m_bDrawDebug = k.drawDebug;
        rig.Overlay();
        ASSERT_EQ(DebugLines::Lines().size(), k.lines);
        for (const auto& l : DebugLines::Lines()) EXPECT_EQ(l.color, engine::Color::Cyan());
        // Without the position line, the tangent line moves from index 1 to index 0.
        if (k.tangent && !k.position) ExpectVec(DebugLines::Lines()[0].from, {14, 0, 0}, 1e-3f);
        // Holds for the last case too: the length is measured even when both lines are off.
        EXPECT_NEAR(rig.demo->m_fAttachSplineLength, 6.0f, 1e-5f);
    }
}

TEST(HowUseSplineWithScript, WithoutASplineDoesNothing) {
    DemoRig rig;
    rig.scene.Destroy(rig.splineObject);  // the reference now reads as missing
    rig.scene.EndFrame();
    rig.Overlay();
    EXPECT_TRUE(DebugLines::Lines().empty());
    // Still the initial value, so the overlay returned without measuring anything.
    EXPECT_EQ(rig.demo->m_fAttachSplineLength, -1.0f);
}
