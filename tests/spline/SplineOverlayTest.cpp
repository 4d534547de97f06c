// The debug drawing of splines, nodes and handles.

#include <gtest/gtest.h>

#include <vector>

#include "SplineTestRig.h"
#include "game/spline/Kq_SplineDebugOption.h"

using namespace spline_test;
using engine::Color;
using engine::GizmoCommand;
using engine::GizmoKind;

namespace {

// Each list keeps the order of drawing, which the tests rely on when they pick a command by index.
struct Drawn {
    std::vector<GizmoCommand> curveLines, handleLines, spheres, cubes;
};

// Sorts a pass's commands by what drew them: white lines are the handles', others the segments'.
Drawn Sort(const std::vector<GizmoCommand>& cmds) {
    Drawn d;
    for (const GizmoCommand& c : cmds) {
        switch (c.kind) {
            // Only red, green and blue are compared, since handle lines take the alpha of the main
            // colour and may be half transparent. A test that made the spline itself white would
            // have its segments counted as handle lines.
            case GizmoKind::Line:
                (c.color.r == 1 && c.color.g == 1 && c.color.b == 1 ? d.handleLines : d.curveLines)
                    .push_back(c);
                break;
            case GizmoKind::Sphere:
                d.spheres.push_back(c);
                break;
            case GizmoKind::Cube:
                d.cubes.push_back(c);
                break;
            default:
                // Records a failure without leaving the loop, so the remaining commands are still
                // sorted.
                ADD_FAILURE() << "unexpected gizmo kind";
        }
    }
    return d;
}

// Relies on a default-constructed matrix being the identity, and compares exactly: a matrix that
// is off by rounding counts as different.
bool IsIdentity(const engine::Matrix4x4& m) {
    const engine::Matrix4x4 id;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (m.m[c][r] != id.m[c][r]) return false;
    return true;
}

}  // namespace

TEST(SplineOverlay, DefaultOptionsDrawYellowSpheresCubesAndTwentyPiecesASegment) {
    const Color yellow = game::Kq_SplineDebugOption{}.m_mainColor;
    EXPECT_EQ(yellow, Color(1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f));
    EXPECT_NEAR(yellow.g, 0.9215686f, 1e-7f);
    EXPECT_NEAR(yellow.b, 0.0156863f, 1e-7f);

    SplineRig rig;
    rig.Straight(AxisZ(), {0, 3, 6});
    rig.Frame();
    const Drawn d = Sort(rig.Overlay());

    ASSERT_EQ(d.curveLines.size(), 40u);
    for (const GizmoCommand& c : d.curveLines) EXPECT_EQ(c.color, yellow);
    EXPECT_EQ(d.curveLines[0].a, Vector3(0, 0, 0));
    EXPECT_EQ(d.curveLines[19].b, Vector3(0, 0, 3));
    EXPECT_EQ(d.curveLines[20].a, Vector3(0, 0, 3));
    EXPECT_EQ(d.curveLines[39].b, Vector3(0, 0, 6));
    // Neighbouring pieces must share the very same point, also across the joint between segments,
    // so the curve has no gaps.
    for (std::size_t i = 1; i < 40; ++i) EXPECT_EQ(d.curveLines[i].a, d.curveLines[i - 1].b) << i;

    ASSERT_EQ(d.spheres.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(d.spheres[i].color, yellow);
        EXPECT_EQ(d.spheres[i].radius, 1.0f);
        EXPECT_EQ(d.spheres[i].a, rig.nodes[i]->NodePosition());
    }

    ASSERT_EQ(d.cubes.size(), 6u);
    ASSERT_EQ(d.handleLines.size(), 6u);
    // Two handles per node, back before front: i = 3 means node 1 and its child 1, the front
    // handle.
    for (std::size_t i = 0; i < 6; ++i) {
        const engine::Transform* handle =
            SplineRig::Child(rig.nodes[i / 2], static_cast<int>(i % 2));
        EXPECT_EQ(d.cubes[i].color, yellow);
        EXPECT_EQ(d.cubes[i].a, Vector3());
        EXPECT_EQ(d.cubes[i].b, Vector3::One() * 0.4f);
        // The cube is drawn around the origin and its matrix carries it to the handle, so the
        // matrix has to be applied to find where it appears.
        EXPECT_EQ(d.cubes[i].matrix.MultiplyPoint3x4({}), handle->Position());
        EXPECT_EQ(d.handleLines[i].color, Color::White());
        EXPECT_TRUE(IsIdentity(d.handleLines[i].matrix));
        EXPECT_EQ(d.handleLines[i].a, rig.nodes[i / 2]->NodePosition());
        EXPECT_EQ(d.handleLines[i].b, handle->Position());
    }
    EXPECT_TRUE(IsIdentity(engine::Gizmos::GetMatrix()));  // the handles restored it
}

TEST(SplineOverlay, ChangedColourAndScale) {
    SplineRig rig;
    rig.Straight(AxisZ(), {0, 3, 6});
    rig.Frame();
    // A pass with the old options goes first; the next one must then pick up the changes with no
    // frame in between.
    rig.Overlay();
    const Color half{0.2f, 0.4f, 0.6f, 0.5f};
    rig.spline->SetSplineColor(half);
    rig.spline->m_optionDebug.m_gizmoScale = 2.0f;
    EXPECT_EQ(rig.spline->m_optionDebug.m_mainColor, half);
    EXPECT_EQ(rig.spline->SplineColor(), half);

    const Drawn d = Sort(rig.Overlay());
    ASSERT_EQ(d.curveLines.size(), 40u);
    ASSERT_EQ(d.spheres.size(), 3u);
    ASSERT_EQ(d.cubes.size(), 6u);
    ASSERT_EQ(d.handleLines.size(), 6u);
    for (const GizmoCommand& c : d.curveLines)
        EXPECT_EQ(c.color, Color(0.2f, 0.4f, 0.6f, 1.0f));  // opaque
    for (const GizmoCommand& c : d.spheres) {
        EXPECT_EQ(c.color, half);
        EXPECT_EQ(c.radius, 2.0f);
    }
    for (const GizmoCommand& c : d.cubes) {
        EXPECT_EQ(c.color, half);
        // Cube edges follow the gizmo scale just as the sphere radius does: 0.4 * 2 = 0.8.
        EXPECT_EQ(c.b, Vector3::One() * 0.4f * 2.0f);
    }
    // Handle lines stay white but take their alpha from the main colour, unlike the segments,
    // which are drawn opaque.
    for (const GizmoCommand& c : d.handleLines) EXPECT_EQ(c.color, Color(1, 1, 1, 0.5f));
}

TEST(SplineOverlay, HandleCubeTurnsAndStretchesWithTheHandleObject) {
    SplineRig rig;
    rig.Straight(AxisX(), {0, 3});
    engine::Transform* front = SplineRig::Child(rig.nodes[0], 1);
    front->SetLocalScale({2, 1, 1});
    rig.Frame();
    const Drawn d = Sort(rig.Overlay());
    ASSERT_EQ(d.cubes.size(), 4u);
    // Index 1 is the front handle of node 0. MultiplyVector leaves out the matrix's translation,
    // so each product below is a cube edge as it lies in the world. The cube itself stays 0.4
    // wide; the handle's scale of 2 makes the x edge 0.8.
    const GizmoCommand& cube = d.cubes[1];
    // Along the handle's own axes: its local x (world -z for a node facing +x) measures 0.8.
    const Vector3 alongX = cube.matrix.MultiplyVector({cube.b.x, 0, 0});
    const Vector3 alongY = cube.matrix.MultiplyVector({0, cube.b.y, 0});
    const Vector3 alongZ = cube.matrix.MultiplyVector({0, 0, cube.b.z});
    EXPECT_NEAR(alongX.Magnitude(), 0.8f, 1e-6f);
    EXPECT_NEAR(alongY.Magnitude(), 0.4f, 1e-6f);
    EXPECT_NEAR(alongZ.Magnitude(), 0.4f, 1e-6f);
    ExpectVec(alongX.Normalized(), Vector3(0, 0, -1), 1e-6f);
    ExpectVec(alongZ.Normalized(), Vector3(1, 0, 0), 1e-6f);
    ExpectVec(cube.matrix.MultiplyPoint3x4({}), front->Position(), 1e-6f);
}

// The switch sits on the spline, yet it must silence the node and handle components too.
TEST(SplineOverlay, DebugDrawingOffHidesSplineNodesAndHandles) {
    SplineRig rig;
    rig.Straight(AxisZ(), {0, 3, 6});
    rig.spline->m_optionDebug.m_bDrawDebug = false;
    rig.Frame();
    EXPECT_TRUE(rig.Overlay().empty());
}

TEST(SplineOverlay, MissingNodeDrawsNoSegmentAndLogsEachPass) {
    SplineRig rig;
    rig.Straight(AxisZ(), {0, 3, 6});
    rig.Frame();
    rig.Overlay();  // shown, so the next frame builds too
    rig.scene.Destroy(&rig.nodes[2]->GetObject());
    rig.scene.EndFrame();
    engine::LogCapture log;
    rig.Frame();
    // One error from the frame's build. The spline is still invalid when the overlay pass runs, so
    // the pass tries again and logs the second one.
    ASSERT_EQ(log.Errors().size(), 1u);
    const Drawn d = Sort(rig.Overlay());
    EXPECT_EQ(log.Errors().size(), 2u);
    EXPECT_EQ(log.Errors()[1], "Path Node Order contain some None or Null node");
    EXPECT_TRUE(d.curveLines.empty());
    EXPECT_EQ(d.spheres.size(), 2u);  // the nodes still present still draw
    EXPECT_EQ(d.cubes.size(), 4u);
}

TEST(SplineOverlay, InvalidSplineRebuildsInTheOverlayPass) {
    SplineRig rig;
    rig.Straight(AxisZ(), {0, 3, 6});
    // The order becomes node 0, empty, node 1, node 2. The frame's build rejects the list and
    // leaves no segments behind.
    rig.spline->m_nodeOrder.insert(rig.spline->m_nodeOrder.begin() + 1,
                                   engine::Ref<game::Kq_SplineNode>());
    engine::LogCapture log;
    rig.Frame();
    EXPECT_FALSE(rig.spline->IsValid());
    EXPECT_TRUE(rig.spline->m_curveArray.empty());
    rig.spline->m_nodeOrder.erase(rig.spline->m_nodeOrder.begin() + 1);
    // No frame runs after the list is repaired, so the valid state, the segments and the length
    // must all come from this pass.
    const Drawn d = Sort(rig.Overlay());
    EXPECT_TRUE(rig.spline->IsValid());
    EXPECT_EQ(d.curveLines.size(), 40u);
    EXPECT_EQ(rig.spline->Length(), 6.0f);
}

TEST(SplineOverlay, PassRebuildsSegmentsFromCurrentPositionsWithoutAligning) {
    SplineRig rig;
    rig.Straight(AxisZ(), {0, 3, 6});
    rig.Frame();
    engine::Transform* front0 = SplineRig::Child(rig.nodes[0], 1);
    // No frame follows the move, because a frame's build would align the handle with its node
    // again. The pass has to use the handle where it is.
    front0->SetPosition({0, 2, 1});
    const Drawn d = Sort(rig.Overlay());
    EXPECT_EQ(front0->Position(), Vector3(0, 2, 1));  // not pulled back onto the line
    EXPECT_EQ(rig.spline->m_curveArray[0].Handle1(), Vector3(0, 2, 1));
    // The first segment now has control points (0,0,0), (0,2,1), (0,0,2) and (0,0,3). Its height
    // is 6t(1-t)^2, which peaks at about 0.89 for t = 1/3, so the sixth of twenty pieces is well
    // clear of 0.1.
    ASSERT_EQ(d.curveLines.size(), 40u);
    EXPECT_GT(d.curveLines[5].b.y, 0.1f);  // the first segment bows toward the moved handle
    EXPECT_GT(rig.spline->Length(), 6.0f);
}

TEST(SplineOverlay, UnclaimedNodesAndOrphanHandlesDrawNothing) {
    SplineRig rig;
    // MakeNode does not add the node to m_nodeOrder, so no spline claims it even though it has
    // both handles. The rig's own spline has an empty list and draws nothing either.
    game::Kq_SplineNode* loose = rig.MakeNode({5, 0, 0});
    SplineRig::AddHandle(loose->GetObject(), "A", {5, 0, -1});
    SplineRig::AddHandle(loose->GetObject(), "B", {5, 0, 1});
    // The parent has no node component, so this handle has nothing to attach to.
    SplineRig::AddHandle(*rig.scene.CreateObject("Plain"), "Orphan", {});
    rig.Frame();
    EXPECT_TRUE(rig.Overlay().empty());
}

TEST(SplineOverlay, NodeDestroyedSinceTheLastBuildKeepsTheDrawnSegments) {
    SplineRig rig;
    rig.Straight(AxisZ(), {0, 3, 6});
    rig.Frame();
    // MissingNodeDrawsNoSegmentAndLogsEachPass runs a frame after the destruction and the build
    // turns the spline invalid. Here that frame is left out on purpose.
    rig.scene.Destroy(&rig.nodes[2]->GetObject());
    rig.scene.EndFrame();
    // No frame since: the spline still counts as valid, and the pass rebuilds its segments.
    ASSERT_TRUE(rig.spline->IsValid());
    Drawn d = Sort(rig.Overlay());
    EXPECT_EQ(d.curveLines.size(), 40u);
    EXPECT_EQ(d.curveLines[39].b, Vector3(0, 0, 6));
    EXPECT_EQ(rig.spline->Length(), 6.0f);
}

TEST(SplineOverlay, MyOnDrawGizmosDrawsCurrentPositionsWhateverTheOptions) {
    SplineRig rig;
    rig.Straight(AxisZ(), {0, 3});
    rig.spline->m_optionDebug.m_bDrawDebug = false;
    rig.Frame();
    rig.nodes[1]->GetTransform().SetPosition({0, 0, 5});
    // MyOnDrawGizmos is called directly instead of through DrawOverlay, so the test starts the
    // pass itself to get an empty command list.
    engine::Gizmos::BeginPass();
    rig.spline->MyOnDrawGizmos();
    const Drawn d = Sort(engine::Gizmos::Commands());
    ASSERT_EQ(d.curveLines.size(), 20u);
    EXPECT_EQ(d.curveLines[19].b, Vector3(0, 0, 5));
    // A length past the end yields the end of the path. Getting the moved position shows that the
    // call rebuilt the data behind the queries and did not just draw.
    EXPECT_EQ(rig.spline->GetPositionAtLengthPoint(100.0f), Vector3(0, 0, 5));
}
