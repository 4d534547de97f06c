/*
 * Checks the point list of a line component, its conversion to world space and its place in the
 * render world's list. The tests share a fixture that adds one line to a scene object, and a new
 * fixture per test means the line starts without points. Points are set by index or as a whole
 * array, then read back through the accessors.
 */
#include "engine/render/LineRenderer.h"

#include "RenderTestSupport.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/render/RenderWorld.h"

using namespace engine;

namespace {

class LineRendererTest : public rendertest::SceneFixture {
protected:
    // This initialiser runs while the fixture is constructed, before SetUp, so the base class must
    // already have its scene by then.
    LineRenderer* line = scene->CreateObject("Aim")->AddComponent<LineRenderer>();
};

TEST_F(LineRendererTest, CountGrowsWithZeroPointsAndShrinksFromTheEnd) {
    EXPECT_EQ(line->PositionCount(), 0);
    line->SetPositionCount(2);
    line->SetPosition(0, {1, 2, 3});
    line->SetPosition(1, {4, 5, 6});
    line->SetPositionCount(3);
    ASSERT_EQ(line->PositionCount(), 3);
    EXPECT_EQ(line->GetPosition(0), Vector3(1, 2, 3));
    EXPECT_EQ(line->GetPosition(1), Vector3(4, 5, 6));
    EXPECT_EQ(line->GetPosition(2), Vector3(0, 0, 0));
    line->SetPositionCount(1);
    ASSERT_EQ(line->PositionCount(), 1);
    EXPECT_EQ(line->GetPosition(0), Vector3(1, 2, 3));
    // A negative count is taken as zero, not refused.
    line->SetPositionCount(-3);
    EXPECT_EQ(line->PositionCount(), 0);
}

TEST_F(LineRendererTest, OutOfRangeSetIsRefusedWithAnError) {
    LogCapture log;
    line->SetPositionCount(2);
    // With two points the valid indices are 0 and 1; setting index 2 must not grow the list.
    line->SetPosition(2, {9, 9, 9});
    line->SetPosition(-1, {9, 9, 9});
    EXPECT_EQ(log.Errors().size(), 2u);
    EXPECT_EQ(line->PositionCount(), 2);
    EXPECT_EQ(line->GetPosition(0), Vector3());
    EXPECT_EQ(line->GetPosition(5), Vector3());  // reading outside is harmless
}

TEST_F(LineRendererTest, SetPositionsReplacesEverything) {
    const Vector3 pts[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}};
    line->SetPositionCount(9);
    line->SetPositions(pts, 4);
    ASSERT_EQ(line->PositionCount(), 4);
    EXPECT_EQ(line->GetPosition(3), Vector3(1, 1, 1));
    // A null array empties the line even though the count says 3.
    line->SetPositions(nullptr, 3);
    EXPECT_EQ(line->PositionCount(), 0);
}

TEST_F(LineRendererTest, LocalPointsFollowTheTransform) {
    line->SetPositionCount(1);
    line->SetPosition(0, {0, 0, 2});
    Transform& t = line->GetTransform();
    t.SetPosition({10, 0, 0});
    t.SetEulerAngles({0, 90, 0});
    EXPECT_EQ(line->WorldPosition(0), Vector3(0, 0, 2));  // world space by default
    line->useWorldSpace = false;
    Vector3 w = line->WorldPosition(0);
    // A yaw of 90 degrees turns the local (0, 0, 2) into (2, 0, 0), and the object's x of 10 makes
    // it 12.
    EXPECT_NEAR(w.x, 12.0f, 1e-5f);
    EXPECT_NEAR(w.z, 0.0f, 1e-5f);
}

TEST_F(LineRendererTest, ChangingLengthEveryFrameKeepsItsMemory) {
    line->SetPositionCount(64);
    const Vector3* storage = line->Positions().data();
    // The counts run through 0 to 63 and never pass the 64 set first, so neither shrinking to zero
    // nor growing back may change the buffer's address.
    for (int n = 0; n < 200; ++n) {
        line->SetPositionCount(n % 64);
        Frame();
    }
    line->SetPositionCount(64);
    EXPECT_EQ(line->Positions().data(), storage);
}

TEST_F(LineRendererTest, TheRenderListHoldsCreatedLinesUntilTheyAreDestroyed) {
    RenderWorld* world = scene->FindSystem<RenderWorld>();
    ASSERT_NE(world, nullptr);
    ASSERT_EQ(world->Lines().size(), 1u);
    EXPECT_EQ(world->Lines()[0], line);
    line->SetEnabled(false);  // disabled lines stay listed; the renderer skips them
    EXPECT_EQ(world->Lines().size(), 1u);
    scene->Destroy(line);
    scene->EndFrame();
    EXPECT_TRUE(world->Lines().empty());
}

}  // namespace
