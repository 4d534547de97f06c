/*
 * Checks navigation mesh baking, tile updates and queries against small scenes of box colliders
 * whose walkable edges can be worked out by hand. The fixtures place the boxes, bake through a
 * surface component, then ask NavMesh's static queries, which take no scene and answer from
 * whichever world is current. So a test has to keep its scene alive while it asks. Counters and
 * per-tile revisions on NavWorld show how an answer or a rebuild came about, not only that it is
 * right. The later tests run the same query twice, quick and exhaustive, and require identical
 * bits.
 */
#include "engine/nav/NavMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/Core.h"
#include "engine/nav/NavWorld.h"
#include "engine/physics/Collider.h"

using namespace engine;

namespace {

// The expected positions are worked out from this clearance: outer walls with inner faces at 10
// leave walkable floor up to 9.5, and the pillar's face at 2 puts the mesh edge at 2.5. Changing
// it means reworking those numbers.
constexpr float kRadius = 0.5f;

// Owns the scene the static queries answer from, so the mesh goes away with the arena. The surface
// pointer stays null until Bake() runs or a test assigns it, because some tests need settings in
// place before the build.
struct Arena {
    Scene scene;
    NavMeshSurface* surface = nullptr;

    // The clock is shared static state, so it is reset for each arena; otherwise the frames run by
    // one test would carry over into the next.
    Arena() { Time::Reset(); }

    // Takes the centre and the full size, not half extents: centre y = -0.5 with height 1 puts the
    // top at y = 0. The collider is returned so that a test can switch it off later or name it in
    // an update request.
    BoxCollider* Box(Vector3 center, Vector3 size, bool navStatic = true) {
        SceneObject* o = scene.CreateObject("Box");
        o->GetTransform().SetPosition(center);
        auto* b = o->AddComponent<BoxCollider>();
        b->size = size;
        b->navigationStatic = navStatic;
        return b;
    }

    // A 20 x 20 floor at y = 0 with walls, a 4 x 4 pillar in the middle and a closed 4 x 4 room in
    // the +x +z corner.
    void Build() {
        Box({0, -0.5f, 0}, {20, 1, 20});
        // Centre 10.5 and thickness 1 put the inner face at x = 10, flush with the floor's edge.
        // The length of 22 lets the four walls overlap at the corners, so no gap is left there.
        Box({10.5f, 1, 0}, {1, 2, 22});
        Box({-10.5f, 1, 0}, {1, 2, 22});
        Box({0, 1, 10.5f}, {22, 2, 1});
        Box({0, 1, -10.5f}, {22, 2, 1});
        Box({0, 1, 0}, {4, 2, 4});
        // Spans x 4.8 to 5.2 and z 5 to 10, while the next wall spans x 5 to 10 and z 4.8 to 5.2.
        // They overlap at the corner (5, 5) and run to the outer walls, which is what closes the
        // room.
        Box({5, 1, 7.5f}, {0.4f, 2, 5});  // room wall along z
        Box({7.5f, 1, 5}, {5, 2, 0.4f});  // room wall along x
    }

    // The radius has to be set before the build that uses it. ASSERT_TRUE returns from the
    // enclosing function only, so a failed build is recorded and ends this helper, but the calling
    // test carries on.
    void Bake() {
        surface = scene.CreateObject("Nav")->AddComponent<NavMeshSurface>();
        surface->agentRadius = kRadius;
        ASSERT_TRUE(surface->BuildNavMesh());
    }
};

// Starts at the second corner and looks back, so a path of no corners or one corner has length 0
// and the unsigned size is never decremented.
float PathLength(const NavMeshPath& p) {
    float l = 0;
    for (std::size_t i = 1; i < p.corners.size(); ++i)
        l += Vector3::Distance(p.corners[i - 1], p.corners[i]);
    return l;
}

// Looks from above only: y is ignored, and the margin widens the pillar's half size of 2 on both
// axes. A margin of 0.3 counts |x| < 2.3 together with |z| < 2.3 as inside.
bool InsidePillar(Vector3 p, float margin) {
    return std::fabs(p.x) < 2 + margin && std::fabs(p.z) < 2 + margin;
}

}  // namespace

// The radius has to act as a distance in space, not as the half size of a search box. The diagonal
// source is 1.5 off on two axes: a box of 2.0 would reach the edge, but the distance of 2.12 must
// not pass.
TEST(NavMesh, SamplesTheNearestPointWithinATrueRadius) {
    Arena a;
    a.Build();
    a.Bake();
    struct Case {
        const char* name;
        Vector3 source;
        float radius;
        bool found;
        Vector3 expected;  // when found
        float tolerance;
    };
    const Case cases[] = {
        {"above the floor", {-6, 1, -6}, 2.0f, true, {-6, 0, -6}, 0.25f},
        {"too high for the radius", {-6, 3, -6}, 2.0f, false, {}, 0},
        // 1.5 past the walkable edge (x = -9.5 after the wall's clearance) and 1.5 up: 2.12 away.
        {"diagonal, just out of reach", {-11.0f, 1.5f, -6}, 2.0f, false, {}, 0},
        // Voxels put the mesh up to a cell (0.2) above the floor and its edges within a cell or
        // two.
        {"diagonal, within reach", {-11.0f, 1.5f, -6}, 2.3f, true, {-9.5f, 0, -6}, 0.45f},
        {"inside the pillar: its edge plus the agent radius",
         {-1.5f, 0, 0},
         2.0f,
         true,
         {-2.5f, 0, 0},
         0.3f},
        {"far outside", {50, 0, 50}, 5.0f, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that no case can pass on a result left over from the one
        // before.
        NavMeshHit hit;
        bool found = NavMesh::SamplePosition(c.source, hit, c.radius, NavMesh::AllAreas);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(hit.hit, c.found);
        if (c.found) {
            EXPECT_NEAR(Vector3::Distance(hit.position, c.expected), 0.0f, c.tolerance)
                << hit.position.x << " " << hit.position.y << " " << hit.position.z;
            // The reported distance has to agree with the reported position, measured from the
            // source as given, height included.
            EXPECT_NEAR(hit.distance, Vector3::Distance(hit.position, c.source), 1e-4f);
            EXPECT_LE(hit.distance, c.radius);
        } else {
            // A miss hands the source back as the position, so only the flag or the return value
            // tells a miss from a point already on the mesh.
            EXPECT_EQ(hit.position, c.source);
        }
    }
}

// Both ends are snapped first, so the route's first and last corners can be compared closely with
// known mesh points. The straight line between them runs through the pillar, which forces a bend
// and a length above the direct 12.
TEST(NavMesh, CompletePathsGoAroundObstaclesFromStartToEnd) {
    Arena a;
    a.Build();
    a.Bake();
    NavMeshHit from, to;
    ASSERT_TRUE(NavMesh::SamplePosition({-6, 0, 0}, from, 1.0f));
    ASSERT_TRUE(NavMesh::SamplePosition({6, 0, 0}, to, 1.0f));
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath(from.position, to.position, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    ASSERT_GE(path.corners.size(), 3u);  // it bends around the pillar
    EXPECT_LT(Vector3::Distance(path.corners.front(), from.position), 1e-3f);
    EXPECT_LT(Vector3::Distance(path.corners.back(), to.position), 1e-3f);
    EXPECT_GT(PathLength(path), 12.0f);
    // Walks each leg in steps of a twentieth, because corners alone could be clear of the pillar
    // while the leg between them cuts through it. The margin is the agent radius less 0.2 of slack
    // for voxel rounding, so 0.3.
    for (std::size_t i = 1; i < path.corners.size(); ++i)
        for (float t = 0; t <= 1.0f; t += 0.05f)
            EXPECT_FALSE(InsidePillar(Vector3::Lerp(path.corners[i - 1], path.corners[i], t),
                                      kRadius - 0.2f));

    // In the open: a straight line of two corners.
    ASSERT_TRUE(NavMesh::CalculatePath({-6, 0, -6}, {-6, 0, 6}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    // The path object still holds the bent route from above, so exactly two corners also shows
    // that a new result replaces the old corners instead of adding to them.
    ASSERT_EQ(path.corners.size(), 2u);
    EXPECT_NEAR(PathLength(path), 12.0f, 0.2f);
}

TEST(NavMesh, GoalCutOffByWallsGivesAPartialPath) {
    Arena a;
    a.Build();
    a.Bake();
    NavMeshHit inside;
    ASSERT_TRUE(NavMesh::SamplePosition({7.5f, 0, 7.5f}, inside,
                                        1.0f));  // the closed room has its own floor
    NavMeshPath path;
    // A partial path still returns true; the status is what tells a caller that the goal was not
    // reached.
    ASSERT_TRUE(NavMesh::CalculatePath({-6, 0, -6}, inside.position, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
    ASSERT_GE(path.corners.size(), 2u);
    // The start was not snapped beforehand, so the first corner may differ from it by the mesh's
    // voxel error.
    EXPECT_LT(Vector3::Distance(path.corners.front(), {-6, 0, -6}), 0.25f);
    // It ends outside the room, as near the goal as the walls allow.
    Vector3 end = path.corners.back();
    // The room walls' inner faces are at 5.2, so a point is inside only when both coordinates
    // exceed that; one alone may be large along the outside of a wall.
    EXPECT_FALSE(end.x > 5.2f && end.z > 5.2f);
    // Beside the wall along z, the mesh stops at x = 4.8 - 0.5 = 4.3, which is 3.2 from a goal at
    // x = 7.5. The limit of 5 leaves room for voxel error but rules out a path that gives up
    // early.
    EXPECT_LT(Vector3::Distance(end, inside.position), 5.0f);
}

TEST(NavMesh, PointsOffTheMeshGiveAnInvalidPath) {
    Arena a;
    a.Build();
    a.Bake();
    NavMeshPath path;
    // A stale corner is planted so that the empty list below proves that a failed query clears the
    // caller's path.
    path.corners.push_back({1, 2, 3});
    EXPECT_FALSE(NavMesh::CalculatePath({40, 0, 40}, {-6, 0, -6}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
    EXPECT_TRUE(path.corners.empty());
    // The goal is over walkable floor but 5 above it, so being right in plan is not enough for an
    // end to count as on the mesh.
    EXPECT_FALSE(NavMesh::CalculatePath({-6, 0, -6}, {-6, 5, -6}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
    // No area selected: nothing is walkable; and each query goes by its own mask, one after another.
    EXPECT_FALSE(NavMesh::CalculatePath({-6, 0, -6}, {-6, 0, 6}, 0, path));
    EXPECT_TRUE(NavMesh::CalculatePath({-6, 0, -6}, {-6, 0, 6}, NavMesh::AllAreas, path));
    NavMeshHit hit;
    EXPECT_FALSE(NavMesh::SamplePosition({-6, 0, 0}, hit, 1.0f, 0));
    EXPECT_TRUE(NavMesh::SamplePosition({-6, 0, 0}, hit, 1.0f, NavMesh::AllAreas));
    EXPECT_FALSE(NavMesh::SamplePosition({-6, 0, 0}, hit, 1.0f, 0));
}

TEST(NavMesh, EmptyOrMissingMeshAnswersNone) {
    {
        SCOPED_TRACE("no navigation-static geometry");
        Arena a;
        // The floor is there but not marked, so the bake has no input. Bake() still asserts
        // success: an empty mesh is a valid result, not an error.
        a.Box({0, -0.5f, 0}, {20, 1, 20}, false);
        a.Bake();
        EXPECT_TRUE(NavWorld::Current()->IsEmpty());
        NavMeshHit hit;
        EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, hit, 10.0f));
        NavMeshPath path;
        EXPECT_FALSE(NavMesh::CalculatePath({0, 0, 0}, {1, 0, 1}, NavMesh::AllAreas, path));
        EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
        // There is no expectation here; the point is that drawing an overlay with no edges runs
        // through.
        a.scene.DrawOverlay();
    }
    {
        SCOPED_TRACE("no scene");
        // The arena of the block above has been destroyed by now, and the current world must have
        // gone with it instead of being left as a dangling pointer.
        EXPECT_EQ(NavWorld::Current(), nullptr);
        NavMeshHit hit;
        EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, hit, 10.0f));
        EXPECT_EQ(hit.position, Vector3());
        NavMeshPath path;
        EXPECT_FALSE(NavMesh::CalculatePath({0, 0, 0}, {1, 0, 1}, NavMesh::AllAreas, path));
    }
}

// Nothing here calls BuildNavMesh: ending the load has to bake. The surface's radius is set
// between BeginLoad and FinishLoad, as loaded data would be, and so is in place before that bake.
TEST(NavMesh, BakesWhenTheSceneLoadsFromNavigationStaticCollidersOnly) {
    Arena a;
    a.scene.BeginLoad();
    a.Build();
    a.Box({-6, 1, 0}, {2, 2, 2}, false);  // not marked: does not cut the mesh
    auto* surface = a.scene.CreateObject("Nav")->AddComponent<NavMeshSurface>();
    surface->agentRadius = kRadius;
    a.scene.FinishLoad();
    NavWorld* w = a.scene.FindSystem<NavWorld>();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsBaked());
    EXPECT_GT(w->PolygonCount(), 0);
    NavMeshHit hit;
    // The source lies inside the unmarked box. Had the box cut the mesh, the nearest edge would be
    // 1 + 0.5 = 1.5 away sideways, beyond the radius of 1, and the query would fail.
    ASSERT_TRUE(NavMesh::SamplePosition({-6, 0.5f, 0}, hit, 1.0f));
    EXPECT_NEAR(hit.position.y, 0.0f, 0.25f);
}

// Without a load around it, adding the component bakes nothing yet, which leaves the code time to
// change settings. The first RunFrame does the bake, and the overlay is drawn between RunFrame and
// EndFrame.
TEST(NavMesh, SurfaceMadeInCodeBakesBeforeItsFirstFrameAndDrawsItsEdges) {
    Arena a;
    a.Build();
    auto* surface = a.scene.CreateObject("Nav")->AddComponent<NavMeshSurface>();
    EXPECT_FALSE(a.scene.FindSystem<NavWorld>()->IsBaked());
    a.scene.RunFrame(0.02f);
    EXPECT_TRUE(a.scene.FindSystem<NavWorld>()->IsBaked());
    // Begun right before drawing, because the count below has to match this overlay's lines alone.
    Gizmos::BeginPass();
    a.scene.DrawOverlay();
    ASSERT_FALSE(Gizmos::Commands().empty());
    // EdgeLines holds two points for each line, while a draw command stands for a whole line,
    // hence the factor of 2.
    EXPECT_EQ(Gizmos::Commands().size() * 2, a.scene.FindSystem<NavWorld>()->EdgeLines().size());
    EXPECT_EQ(Gizmos::Commands().front().color, surface->overlayColor);
    a.scene.EndFrame();
}

TEST(NavMesh, ASecondSurfaceIsRefused) {
    // Declared before the arena, so it is listening from the first bake on and is destroyed after
    // the scene. The count of exactly one error therefore also shows that the first surface logged
    // none.
    LogCapture log;
    Arena a;
    a.Build();
    a.Bake();
    a.scene.CreateObject("Other")->AddComponent<NavMeshSurface>();
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("one already"), std::string::npos);
}

TEST(NavMesh, ABakeAskedForInAFrameRunsOnceAfterItAndLeavesOutWhatWasSwitchedOff) {
    Arena a;
    a.Build();
    BoxCollider* crate = a.Box({-6, 1, 0}, {2, 2, 2});
    a.Bake();
    NavWorld* w = a.scene.FindSystem<NavWorld>();
    const int bakes = w->BakeCount();
    NavMeshHit hit;
    ASSERT_TRUE(NavMesh::SamplePosition({-6, 0, 0}, hit, 3.0f));
    // With clearance the hole reaches 1.5 from the crate's centre, so a nearest point more than 1
    // away means the crate was cut out.
    EXPECT_GT(Vector3::Distance(hit.position, {-6, 0, 0}), 1.0f) << "the crate is a hole in the mesh";

    crate->SetEnabled(false);
    a.surface->RequestBake();
    a.surface->RequestBake();
    EXPECT_EQ(w->BakeCount(), bakes) << "nothing until the frame's end";
    a.scene.RunFrame(0.02f);
    a.scene.EndFrame();
    EXPECT_EQ(w->BakeCount(), bakes + 1) << "two requests, one bake";
    EXPECT_FALSE(a.surface->BakeRequested());
    ASSERT_TRUE(NavMesh::SamplePosition({-6, 0, 0}, hit, 3.0f));
    EXPECT_LT(Vector3::Distance(hit.position, {-6, 0, 0}), 0.3f) << "its place is walkable now";
    // A second frame with no new request shows that the first one used the request up; a request
    // left standing would bake again here.
    a.scene.RunFrame(0.02f);
    a.scene.EndFrame();
    EXPECT_EQ(w->BakeCount(), bakes + 1);
}

namespace {

// A 20 x 20 floor cut in two along z = 0 by a wall from x = -10 to 10, whose only gap, at
// x = -6, a 2 x 2 crate plugs. Tiles of 16 cells (4.8 m) make a 5 x 5 grid.
struct Plugged {
    Arena a;
    BoxCollider* crate = nullptr;
    NavWorld* w = nullptr;

    // The tile size has to be set before the build. The result is checked with EXPECT_TRUE because
    // ASSERT_TRUE contains a return statement, which does not compile in a constructor.
    explicit Plugged(int tileSize = 16) {
        a.Box({0, -0.5f, 0}, {20, 1, 20});
        a.Box({-8.5f, 1, 0}, {3, 2, 1});  // x -10 .. -7
        a.Box({2.5f, 1, 0}, {15, 2, 1});  // x -5 .. 10
        crate = a.Box({-6, 1, 0}, {2, 2, 2});
        a.surface = a.scene.CreateObject("Nav")->AddComponent<NavMeshSurface>();
        a.surface->agentRadius = kRadius;
        a.surface->tileSize = tileSize;
        EXPECT_TRUE(a.surface->BuildNavMesh());
        w = a.scene.FindSystem<NavWorld>();
    }
    // Requests made on the surface wait for the frame to finish, so a test calls this before it
    // looks for their effect.
    void Frame() {
        a.scene.RunFrame(0.02f);
        a.scene.EndFrame();
    }
    // The two points face each other through the gap, on either side of the wall. The return value
    // is dropped because it is true for a partial path too; the status separates a plugged gap
    // from an open one.
    NavMeshPathStatus Across() const {
        NavMeshPath p;
        NavMesh::CalculatePath({-6, 0, -6}, {-6, 0, 6}, NavMesh::AllAreas, p);
        return p.status;
    }
    // A snapshot of the tiles' rebuild counters, row by row, so that Tile() gives the index of a
    // point's tile in it. Take one before a change and one after, and compare; a full bake that
    // alters the grid's size makes the two incomparable.
    std::vector<int> Revisions() const {
        std::vector<int> r;
        for (int z = 0; z < w->TileRows(); ++z)
            for (int x = 0; x < w->TileColumns(); ++x) r.push_back(w->TileRevision(x, z));
        return r;
    }
    // Uses the same row-major order as Revisions(). The point must lie on the grid; otherwise the
    // test is marked as failed.
    int Tile(Vector3 p) const {
        int x = 0, z = 0;
        EXPECT_TRUE(w->TileAt(p, x, z));
        return z * w->TileColumns() + x;
    }
};

// What the mesh answers at a grid of points over the floor, for comparing two meshes.
std::vector<Vector3> Samples() {
    std::vector<Vector3> out;
    for (float z = -9.5f; z <= 9.5f; z += 0.5f)
        for (float x = -9.5f; x <= 9.5f; x += 0.5f) {
            NavMeshHit hit;
            NavMesh::SamplePosition({x, 0.3f, z}, hit, 1.5f);
            out.push_back(hit.hit ? hit.position : Vector3(1e6f, 1e6f, 1e6f));
        }
    return out;
}

}  // namespace

TEST(NavMesh, AColliderSwitchedOffOpensItsPlaceByRebuildingOnlyTheTilesUnderIt) {
    Plugged p;
    // The floor's 20 m over tiles of 4.8 m is a little more than 4, so five tiles are needed along
    // each side.
    ASSERT_EQ(p.w->TileColumns(), 5);
    ASSERT_EQ(p.w->TileRows(), 5);
    EXPECT_EQ(p.Across(), NavMeshPathStatus::PathPartial) << "the crate plugs the gap";
    const int bakes = p.w->BakeCount();
    const std::vector<int> before = p.Revisions();

    p.crate->SetEnabled(false);
    p.a.surface->RequestUpdate(*p.crate);
    EXPECT_EQ(p.Across(), NavMeshPathStatus::PathPartial) << "nothing until the frame's end";
    p.Frame();
    EXPECT_EQ(p.Across(), NavMeshPathStatus::PathComplete) << "the gap is open";
    EXPECT_EQ(p.w->BakeCount(), bakes) << "no full bake";
    EXPECT_EQ(p.w->UpdateCount(), 1);
    EXPECT_FALSE(p.a.surface->UpdateRequested());

    const std::vector<int> after = p.Revisions();
    // A revision goes up by one for each rebuild, so exactly one more means that the tile was
    // rebuilt, and only once.
    EXPECT_EQ(after[p.Tile({-6, 0, 0})], before[p.Tile({-6, 0, 0})] + 1);
    EXPECT_EQ(after[p.Tile({9, 0, 9})], before[p.Tile({9, 0, 9})]) << "a far tile is untouched";
    // Adds up the increases over the whole grid. Matching the world's own figure means that no
    // tile was rebuilt without being counted.
    int rebuilt = 0;
    for (std::size_t i = 0; i < after.size(); ++i) rebuilt += after[i] - before[i];
    EXPECT_EQ(rebuilt, p.w->LastUpdateTiles());
    // The crate's 2 m and a clearance of 0.5 on both sides make 3 m, less than one tile of 4.8 m,
    // so along either axis it can touch two tiles at most.
    EXPECT_LE(rebuilt, 4) << "a 2 m crate and the agent radius round it reach 2 x 2 tiles at most";

    p.Frame();
    EXPECT_EQ(p.w->UpdateCount(), 1) << "and nothing after that";
}

// Runs the update both ways on one mesh: the tiles rebuilt without the crate must take it in
// again. The middle check makes sure that the gap really was open, or the final partial path would
// prove nothing.
TEST(NavMesh, SwitchingTheColliderBackOnClosesItsPlaceAgain) {
    Plugged p;
    p.crate->SetEnabled(false);
    p.a.surface->RequestUpdate(*p.crate);
    p.Frame();
    ASSERT_EQ(p.Across(), NavMeshPathStatus::PathComplete);
    p.crate->SetEnabled(true);
    p.a.surface->RequestUpdate(*p.crate);
    p.Frame();
    EXPECT_EQ(p.Across(), NavMeshPathStatus::PathPartial);
    NavMeshHit hit;
    // The source is 0.2 off the crate's face at z = -1, inside the clearance strip, so the answer
    // has to move out to about z = -1.5. That is 1.5 from the centre, against the required 1.3.
    ASSERT_TRUE(NavMesh::SamplePosition({-6, 0, -1.2f}, hit, 3.0f));
    EXPECT_GT(Vector3::Distance(hit.position, {-6, 0, 0}), 1.0f + kRadius - 0.2f)
        << "the crate is a hole again";
}

TEST(NavMesh, AnUpdatedMeshAnswersAsAFreshBakeOfTheSameScene) {
    // Seams between rebuilt and untouched tiles must not show: every sample over the floor
    // lands where a full bake puts it.
    for (const int tileSize : {16, 32}) {
        SCOPED_TRACE(tileSize);
        Plugged p(tileSize);
        p.crate->SetEnabled(false);
        p.a.surface->RequestUpdate(*p.crate);
        p.Frame();
        // Sampled before the full bake below, which replaces the mesh that these answers come
        // from.
        const std::vector<Vector3> updated = Samples();
        const int polygons = p.w->PolygonCount();
        ASSERT_TRUE(p.a.surface->BuildNavMesh());
        // Equal counts also catch a mesh that gives the same surface but is split into different
        // polygons, which the samples alone could not show.
        EXPECT_EQ(p.w->PolygonCount(), polygons);
        const std::vector<Vector3> baked = Samples();
        ASSERT_EQ(updated.size(), baked.size());
        int differ = 0;
        for (std::size_t i = 0; i < baked.size(); ++i)
            differ += Vector3::Distance(updated[i], baked[i]) > 1e-4f ? 1 : 0;
        EXPECT_EQ(differ, 0);
    }
}

TEST(NavMesh, ManyChangesInOneFrameRebuildEachTileOnce) {
    Plugged p;
    // Added after the fixture's bake, so the mesh does not know it yet; the build on the next line
    // puts it in and gives the update something to take out.
    BoxCollider* far = p.a.Box({6, 1, 6}, {1, 2, 1});
    ASSERT_TRUE(p.a.surface->BuildNavMesh());
    const int bakes = p.w->BakeCount();
    const std::vector<int> before = p.Revisions();
    p.crate->SetEnabled(false);
    far->SetEnabled(false);
    p.a.surface->RequestUpdate(*p.crate);
    // Asked twice on purpose: the repeated request must not rebuild the crate's tiles a second
    // time.
    p.a.surface->RequestUpdate(*p.crate);
    p.a.surface->RequestUpdate(*far);
    p.Frame();
    EXPECT_EQ(p.w->UpdateCount(), 1) << "one update for the frame";
    EXPECT_EQ(p.w->BakeCount(), bakes);
    const std::vector<int> after = p.Revisions();
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_LE(after[i] - before[i], 1) << "tile " << i;
    EXPECT_EQ(after[p.Tile({-6, 0, 0})] - before[p.Tile({-6, 0, 0})], 1);
    EXPECT_EQ(after[p.Tile({6, 0, 6})] - before[p.Tile({6, 0, 6})], 1);
    EXPECT_EQ(after[p.Tile({-9, 0, 9})], before[p.Tile({-9, 0, 9})]);
    EXPECT_EQ(p.Across(), NavMeshPathStatus::PathComplete);
    NavMeshHit hit;
    ASSERT_TRUE(NavMesh::SamplePosition({6, 0, 6}, hit, 2.0f));
    EXPECT_LT(Vector3::Distance(hit.position, {6, 0, 6}), 0.3f);
}

// The update is asked for first and the bake second. The bake reads the colliders as they are
// then, crate off included, so the pending update has nothing left to do. It must be dropped and
// not counted, or the next frame would rebuild tiles for no gain.
TEST(NavMesh, AFullBakeAskedForInTheSameFrameTakesInTheUpdates) {
    Plugged p;
    const int bakes = p.w->BakeCount();
    p.crate->SetEnabled(false);
    p.a.surface->RequestUpdate(*p.crate);
    p.a.surface->RequestBake();
    p.Frame();
    EXPECT_EQ(p.w->BakeCount(), bakes + 1);
    EXPECT_EQ(p.w->UpdateCount(), 0);
    EXPECT_FALSE(p.a.surface->UpdateRequested());
    EXPECT_EQ(p.Across(), NavMeshPathStatus::PathComplete);
}

TEST(NavMesh, ChangesOutsideTheBakedGrid) {
    {
        SCOPED_TRACE("a collider switched off beyond the grid rebuilds nothing");
        Plugged p;
        BoxCollider* away = p.a.Box({40, 1, 40}, {2, 2, 2}, false);
        away->navigationStatic = true;  // made after the bake: never in the mesh
        const int bakes = p.w->BakeCount();
        const std::vector<int> before = p.Revisions();
        away->SetEnabled(false);
        p.a.surface->RequestUpdate(*away);
        p.Frame();
        EXPECT_EQ(p.w->BakeCount(), bakes);
        EXPECT_EQ(p.w->LastUpdateTiles(), 0);
        EXPECT_EQ(p.Revisions(), before);
    }
    {
        SCOPED_TRACE("a floor switched on beyond the grid needs a bigger grid: a full bake");
        Plugged p;
        // Spans x 11 to 21, wholly past the floor's edge at 10. It is switched off before the next
        // bake so that the grid is sized without it.
        BoxCollider* deck = p.a.Box({16, -0.5f, 0}, {10, 1, 6});
        deck->SetEnabled(false);
        ASSERT_TRUE(p.a.surface->BuildNavMesh());
        const int bakes = p.w->BakeCount();
        const int columns = p.w->TileColumns();
        NavMeshHit hit;
        EXPECT_FALSE(NavMesh::SamplePosition({19, 0, 0}, hit, 0.5f));
        deck->SetEnabled(true);
        p.a.surface->RequestUpdate(*deck);
        p.Frame();
        EXPECT_EQ(p.w->BakeCount(), bakes + 1);
        // Floor and deck together span 31 m instead of 20, more than the old columns cover.
        // Updating tiles of the old grid could not have reached the deck.
        EXPECT_GT(p.w->TileColumns(), columns);
        ASSERT_TRUE(NavMesh::SamplePosition({19, 0, 0}, hit, 0.5f));
    }
    {
        SCOPED_TRACE("a change in a scene baked empty bakes in full");
        Arena a;
        BoxCollider* floor = a.Box({0, -0.5f, 0}, {10, 1, 10});
        // With its only collider off the scene bakes empty, so there are no tiles to update and
        // the later request has to end in a full bake.
        floor->SetEnabled(false);
        a.Bake();
        NavWorld* w = a.scene.FindSystem<NavWorld>();
        ASSERT_TRUE(w->IsEmpty());
        floor->SetEnabled(true);
        a.surface->RequestUpdate(*floor);
        a.scene.RunFrame(0.02f);
        a.scene.EndFrame();
        EXPECT_FALSE(w->IsEmpty());
    }
}

// Moving the box along x makes the tile seams cut its top at different places. A top split by a
// seam must be judged as one area, not piece by piece.
TEST(NavMesh, TheTopOfASmallBoxOnATileSeamIsNoIsland) {
    // A 3 x 3 box top is too small to keep (as in a bake of one tile), wherever the seams fall.
    for (const float x : {-2.4f, -1.2f, 0.0f, 1.0f}) {
        SCOPED_TRACE(x);
        Arena a;
        a.Box({0, -0.5f, 0}, {20, 1, 20});
        a.Box({x, 1, 3}, {3, 2, 3});
        a.surface = a.scene.CreateObject("Nav")->AddComponent<NavMeshSurface>();
        a.surface->agentRadius = kRadius;
        a.surface->tileSize = 16;
        ASSERT_TRUE(a.surface->BuildNavMesh());
        NavMeshHit hit;
        // The source is only 0.2 above the box top, so an island there would win easily. The
        // floor's edge is 2 m sideways (1.5 plus clearance) and 2.2 down, about 2.97 away, just
        // within the radius of 3.
        ASSERT_TRUE(NavMesh::SamplePosition({x, 2.2f, 3}, hit, 3.0f));
        EXPECT_NEAR(hit.position.y, 0.0f, 0.25f) << "only the floor is walkable";
        EXPECT_EQ(a.scene.FindSystem<NavWorld>()->EdgeLines().size() % 2, 0u);
    }
}

TEST(NavMesh, BadSettingsBakeNothingWithAnError) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas in the table capture nothing and
        // convert to one.
        void (*set)(NavMeshSurface&);
    };
    // Each entry spoils the settings in one way and leaves the rest at their defaults. In the
    // last, tiles of 8 cells of 0.01 are 0.08 m wide, so an arena 22 m across would need 275 a
    // side, over 75,000 in all.
    const Case cases[] = {
        {"cellSize 0", [](NavMeshSurface& s) { s.cellSize = 0; }},
        {"cellHeight negative", [](NavMeshSurface& s) { s.cellHeight = -1; }},
        {"agentRadius negative", [](NavMeshSurface& s) { s.agentRadius = -0.1f; }},
        {"tileSize too small", [](NavMeshSurface& s) { s.tileSize = 4; }},
        {"too many tiles", [](NavMeshSurface& s) { s.cellSize = 0.01f, s.tileSize = 8; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so the count of exactly one error belongs to that case alone.
        LogCapture log;
        Arena a;
        a.Build();
        auto* s = a.scene.CreateObject("Nav")->AddComponent<NavMeshSurface>();
        c.set(*s);
        EXPECT_FALSE(s->BuildNavMesh());
        EXPECT_TRUE(a.scene.FindSystem<NavWorld>()->IsEmpty());
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_NE(log.Errors()[0].find("no navigation mesh was baked"), std::string::npos)
            << log.Errors()[0];
    }
}

namespace {

// A mesh with what makes nearest-point answers delicate: tile seams (small tiles), polygons
// meeting at shared edges and corners, a step low enough to climb, a table too high for it, a
// closed room and obstacles to stand inside.
struct Delicate {
    Arena a;
    Delicate() {
        a.Build();
        a.Box({-6, 0.15f, 6}, {3, 0.3f, 3});  // a step: within climbing height
        a.Box({6, 1.2f, -6}, {3, 0.2f, 3});   // a table: walkable on top, too high to climb
        a.surface = a.scene.CreateObject("Nav")->AddComponent<NavMeshSurface>();
        a.surface->agentRadius = kRadius;
        a.surface->tileSize = 16;
        EXPECT_TRUE(a.surface->BuildNavMesh());
    }
    // Sources: a grid over and beyond the arena at several heights, and every polygon corner and
    // edge middle of the mesh (where neighbouring polygons tie).
    static std::vector<Vector3> Sources() {
        std::vector<Vector3> out;
        // Six heights of 35 x 35 points, from below the floor to well above the table's top at
        // 1.3, reaching past the outer walls so that misses occur as well.
        for (float y : {-1.0f, 0.0f, 0.2f, 0.9f, 1.4f, 3.0f})
            for (float z = -12.0f; z <= 12.0f; z += 0.7f)
                for (float x = -12.0f; x <= 12.0f; x += 0.7f) out.push_back({x, y, z});
        const std::vector<Vector3>& e = NavWorld::Current()->EdgeLines();
        for (std::size_t i = 0; i + 1 < e.size(); i += 2) {
            // The edge lines lie 0.05 above the mesh, as they are meant for drawing. Taking that
            // off puts the corner and the middle back on the surface, where neighbouring polygons
            // are equally near.
            const Vector3 lift{0, 0.05f, 0};
            out.push_back(e[i] - lift);
            out.push_back((e[i] + e[i + 1]) * 0.5f - lift);
            out.push_back(e[i] + Vector3{0, 0.4f, 0});
        }
        return out;
    }
};

// Turns the exhaustive search on for a scope. The switch is static, so the destructor has to turn
// it off even when an ASSERT leaves early. It goes back to false, not to its earlier value, so
// these scopes must not be nested.
struct Exhaustive {
    explicit Exhaustive(bool on) { NavWorld::SetExhaustive(on); }
    ~Exhaustive() { NavWorld::SetExhaustive(false); }
};

}  // namespace

TEST(NavMesh, QuickNearestPointsAreTheOnesMeasuringEveryPolygonGives) {
    Delicate d;
    const std::vector<Vector3> sources = Delicate::Sources();
    ASSERT_GT(sources.size(), 1000u);
    int found = 0;
    for (float radius : {0.0f, 0.05f, 0.3f, 1.0f, 2.0f, 3.0f, 5.0f, 10.0f}) {
        for (const Vector3& s : sources) {
            NavMeshHit quick, plain;
            const bool q = NavMesh::SamplePosition(s, quick, radius);
            bool p = false;
            {
                // Confined to its own block so that only this one query is exhaustive and the next
                // quick one is quick again.
                Exhaustive on(true);
                p = NavMesh::SamplePosition(s, plain, radius);
            }
            ASSERT_EQ(q, p) << s.x << " " << s.y << " " << s.z << " r " << radius;
            ASSERT_EQ(quick.hit, plain.hit);
            ASSERT_TRUE(SameBits(quick.position, plain.position))
                << s.x << " " << s.y << " " << s.z << " r " << radius;
            // Compares the stored bytes and allows no tolerance: even 0 and -0, which == takes as
            // equal, would count as a difference.
            ASSERT_EQ(std::memcmp(&quick.distance, &plain.distance, sizeof(float)), 0);
            found += q ? 1 : 0;
        }
    }
    // Both kinds of answer are covered.
    EXPECT_GT(found, 1000);
    // The sources times the 8 radii is the number of queries made, so staying below it means that
    // some of them missed.
    EXPECT_LT(found, static_cast<int>(sources.size()) * 8);
}

TEST(NavMesh, QuickPathEndsAreTheOnesDetoursOwnSearchGives) {
    Delicate d;
    const std::vector<Vector3> sources = Delicate::Sources();
    NavMeshPath quick, plain;
    int complete = 0, partial = 0, invalid = 0;
    for (std::size_t i = 0; i < sources.size(); i += 3) {
        const Vector3 from = sources[i];
        // Picks a goal elsewhere in the list by arithmetic, for instance source 32 for source 3.
        // The pairs are spread over the arena yet the same in each run, so a failure can be
        // repeated.
        const Vector3 to = sources[(i * 7 + 11) % sources.size()];
        const bool q = NavMesh::CalculatePath(from, to, NavMesh::AllAreas, quick);
        bool p = false;
        {
            Exhaustive on(true);
            p = NavMesh::CalculatePath(from, to, NavMesh::AllAreas, plain);
        }
        ASSERT_EQ(q, p);
        ASSERT_EQ(quick.status, plain.status);
        ASSERT_EQ(quick.corners.size(), plain.corners.size());
        for (std::size_t k = 0; k < quick.corners.size(); ++k)
            ASSERT_TRUE(SameBits(quick.corners[k], plain.corners[k]));
        complete += quick.status == NavMeshPathStatus::PathComplete;
        partial += quick.status == NavMeshPathStatus::PathPartial;
        invalid += quick.status == NavMeshPathStatus::PathInvalid;
    }
    // Without these minimums the comparison could pass while covering one kind of outcome only,
    // such as two searches agreeing that nothing is reachable.
    EXPECT_GT(complete, 50);
    EXPECT_GT(partial, 5);
    EXPECT_GT(invalid, 50);
}

TEST(NavMesh, AWideSearchOverAMeshOfManyPolygonsStillFindsTheNearestPoint) {
    // Thin pillars cut the floor into hundreds of polygons (their tops are too small to walk on):
    // far more than a fixed-size list of candidates holds, so a search that stopped at such a
    // list would miss polygons that the box does reach.
    Arena a;
    // The 15 x 15 pillars stand 2.5 apart from -17.5 to 17.5. The points probed below lie midway
    // between pillars or close to it, near the four corners and near the centre.
    a.Box({0, -0.5f, 0}, {40, 1, 40});
    for (int i = 0; i < 15; ++i)
        for (int k = 0; k < 15; ++k)
            a.Box({-17.5f + 2.5f * static_cast<float>(i), 1, -17.5f + 2.5f * static_cast<float>(k)},
                  {0.3f, 2, 0.3f});
    a.Bake();
    ASSERT_GT(NavWorld::Current()->PolygonCount(), 300);
    for (const Vector3 at : {Vector3{16.2f, 0, 16.2f}, Vector3{-16.2f, 0, 16.2f},
                             Vector3{16.2f, 0, -16.2f}, Vector3{-16.2f, 0, -16.2f},
                             Vector3{1.25f, 0, 1.25f}}) {
        SCOPED_TRACE(::testing::Message() << at.x << " " << at.z);
        NavMeshHit below;
        // A small search close to the floor gives the reference point that the wide search has to
        // agree with.
        ASSERT_TRUE(NavMesh::SamplePosition(at + Vector3{0, 0.3f, 0}, below, 1.0f));
        // From high above, with a box over the whole arena: the floor straight below is nearest.
        NavMeshHit hit;
        ASSERT_TRUE(NavMesh::SamplePosition(at + Vector3{0, 4, 0}, hit, 30.0f));
        EXPECT_LT(Vector3::Distance(hit.position, below.position), 0.05f);
    }
}

// An answer asked again as it stands is settled by the polygon remembered for it, with no search,
// and is that point itself; where a coordinate is 0 the search runs as before. A route's ends that
// are such answers are settled so too, when they lie clear of their polygon's outline.
TEST(NavMesh, AnAnswerAskedAgainIsSettledByItsRememberedPolygon) {
    Delicate d;
    NavWorld* w = NavWorld::Current();
    struct Case {
        Vector3 at;
        bool settled;
    };
    // The last two cases have a 0 in x or z, which the answer keeps, so they must go through the
    // search.
    for (const Case c : {Case{{3.5f, 0.7f, -1.9f}, true}, Case{{0.0f, 0.7f, -3.5f}, false},
                         Case{{3.5f, 0.7f, 0.0f}, false}}) {
        SCOPED_TRACE(::testing::Message() << c.at.x << " " << c.at.z);
        NavMeshHit first;
        ASSERT_TRUE(NavMesh::SamplePosition(c.at, first, 2.0f));
        ASSERT_LT(first.distance, 2.0f);
        const int before = w->SettledByMemory();
        NavMeshHit again;
        // Asks with the returned position itself, to the bit, and with a different radius: the
        // memory goes by the point, not by the whole earlier query.
        ASSERT_TRUE(NavMesh::SamplePosition(first.position, again, 0.5f));
        // Read before the exhaustive query further down, so the difference counts the repeated
        // query alone.
        EXPECT_EQ(w->SettledByMemory() - before, c.settled ? 1 : 0);
        EXPECT_TRUE(SameBits(again.position, first.position));
        EXPECT_EQ(again.distance, 0.0f);
        NavMeshHit plain;
        {
            Exhaustive on(true);
            ASSERT_TRUE(NavMesh::SamplePosition(first.position, plain, 0.5f));
        }
        EXPECT_TRUE(SameBits(again.position, plain.position));
        EXPECT_EQ(std::memcmp(&again.distance, &plain.distance, sizeof(float)), 0);
    }
    // A point off the mesh handed back is not an answer: it is searched for.
    const int before = w->SettledByMemory();
    NavMeshHit off;
    NavMesh::SamplePosition({2.3f, 3.0f, -1.9f}, off, 5.0f);
    EXPECT_EQ(w->SettledByMemory(), before);

    // A route between two answers: each end inside its polygon is taken to it with no search;
    // an end on the mesh's rim (the answer for a point by a wall) is searched for.
    struct Route {
        Vector3 from, to;
        int settled;
    };
    // The second route starts at x = 9.9, inside the wall's clearance, and is snapped to the rim
    // at about 9.5. That end needs a search, so only the other one is settled: 1 instead of 2.
    for (const Route r : {Route{{3.5f, 0.7f, -1.9f}, {-6.3f, 0.7f, -7.1f}, 2},
                          Route{{9.9f, 0.3f, -3.0f}, {-6.3f, 0.7f, -7.1f}, 1}}) {
        SCOPED_TRACE(::testing::Message() << r.from.x << " " << r.from.z);
        NavMeshHit a, b;
        ASSERT_TRUE(NavMesh::SamplePosition(r.from, a, 3.0f));
        ASSERT_TRUE(NavMesh::SamplePosition(r.to, b, 3.0f));
        // Taken after both samples, so that only what the path query settles is counted.
        const int start = w->SettledByMemory();
        NavMeshPath quick, plain;
        ASSERT_TRUE(NavMesh::CalculatePath(a.position, b.position, NavMesh::AllAreas, quick));
        EXPECT_EQ(w->SettledByMemory() - start, r.settled);
        {
            Exhaustive on(true);
            ASSERT_TRUE(NavMesh::CalculatePath(a.position, b.position, NavMesh::AllAreas, plain));
        }
        EXPECT_EQ(quick.status, plain.status);
        ASSERT_EQ(quick.corners.size(), plain.corners.size());
        for (std::size_t k = 0; k < quick.corners.size(); ++k)
            EXPECT_TRUE(SameBits(quick.corners[k], plain.corners[k])) << k;
    }

    // An answer on a polygon's edge may tie with the neighbour across it, which Detour could list
    // first: it is searched for.
    const std::vector<Vector3>& edges = w->EdgeLines();
    int onEdges = 0;
    for (std::size_t i = 0; i + 1 < edges.size(); i += 2) {
        const Vector3 middle = (edges[i] + edges[i + 1]) * 0.5f - Vector3{0, 0.05f, 0};
        NavMeshHit hit;
        // Keeps only the middles that the query returns as they stand. If the answer moved away,
        // it may no longer lie on the edge and would say nothing about ties.
        if (!NavMesh::SamplePosition(middle, hit, 0.3f) || hit.distance > 1e-4f) continue;
        ++onEdges;
        const int start = w->SettledByMemory();
        NavMeshPath path;
        // The same edge point serves as start and goal, so neither end may be settled from memory.
        NavMesh::CalculatePath(hit.position, hit.position, NavMesh::AllAreas, path);
        EXPECT_EQ(w->SettledByMemory(), start) << middle.x << " " << middle.z;
    }
    // Guards against a loop that skipped nearly all the edges and so checked nothing.
    EXPECT_GT(onEdges, 50);
}

// Callers hand answers back as the next query (a snapped goal snapped again, a route between two
// snapped ends): those quick answers too are the plain searches' to the bit, with another area
// mask, and after the tiles under them were rebuilt.
TEST(NavMesh, AnswersAskedAgainAreTheOnesMeasuringEveryPolygonGives) {
    Delicate d;
    const std::vector<Vector3> all = Delicate::Sources();
    std::vector<Vector3> sources;
    for (std::size_t i = 0; i < all.size(); i += 4) sources.push_back(all[i]);
    const auto expectSample = [](Vector3 at, float radius, int mask) {
        NavMeshHit quick, plain;
        const bool q = NavMesh::SamplePosition(at, quick, radius, mask);
        bool p = false;
        {
            Exhaustive on(true);
            p = NavMesh::SamplePosition(at, plain, radius, mask);
        }
        EXPECT_EQ(q, p) << at.x << " " << at.y << " " << at.z << " r " << radius;
        EXPECT_TRUE(SameBits(quick.position, plain.position)) << at.x << " " << at.y << " " << at.z;
        EXPECT_EQ(std::memcmp(&quick.distance, &plain.distance, sizeof(float)), 0);
    };
    // Start and goal are looked up separately, and callers pass each pair in both directions. The
    // ASSERT leaves this lambda only; the caller notices the failure through HasFailure.
    const auto expectPath = [](Vector3 from, Vector3 to) {
        NavMeshPath quick, plain;
        const bool q = NavMesh::CalculatePath(from, to, NavMesh::AllAreas, quick);
        bool p = false;
        {
            Exhaustive on(true);
            p = NavMesh::CalculatePath(from, to, NavMesh::AllAreas, plain);
        }
        EXPECT_EQ(q, p);
        EXPECT_EQ(quick.status, plain.status);
        ASSERT_EQ(quick.corners.size(), plain.corners.size());
        for (std::size_t k = 0; k < quick.corners.size(); ++k)
            EXPECT_TRUE(SameBits(quick.corners[k], plain.corners[k])) << k;
    };
    // For each source that is on the mesh within the radius, takes the answer and asks with it
    // again at four radii, then routes between it and another answer. The other is chosen by index
    // arithmetic, so both runs of this check visit the same pairs.
    const auto chains = [&](const char* when) {
        SCOPED_TRACE(when);
        int asked = 0;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            for (float radius : {0.3f, 2.0f, 5.0f}) {
                NavMeshHit first, other;
                if (!NavMesh::SamplePosition(sources[i], first, radius)) continue;
                if (!NavMesh::SamplePosition(sources[(i * 7 + 3) % sources.size()], other, radius))
                    continue;
                ++asked;
                for (float again : {0.0f, 0.05f, 2.0f, 5.0f}) expectSample(first.position, again, NavMesh::AllAreas);
                // The point was remembered under the full mask. Asking with no area allowed must
                // still find nothing, so a remembered polygon has to pass the mask of the present
                // query.
                expectSample(first.position, radius, 0);  // a mask that lets no polygon in
                expectPath(first.position, other.position);
                expectPath(other.position, first.position);
                // Stops at the first mismatch, since a single fault would otherwise be reported
                // for thousands of queries.
                if (::testing::Test::HasFailure()) return;
            }
        }
        EXPECT_GT(asked, 300);
    };
    const int settledBefore = NavWorld::Current()->SettledByMemory();
    chains("as baked");
    // The comparisons above went through the answers settled without a search, too.
    EXPECT_GT(NavWorld::Current()->SettledByMemory(), settledBefore + 100);

    // Answers remembered on open floor, then a crate put there and its tiles rebuilt.
    std::vector<Vector3> remembered;
    // The crate added below covers x -3 to -1 and z -7 to -5. These points lie on its side, within
    // it and at its corner, so after the rebuild none of them is walkable any more.
    for (const Vector3& s : {Vector3{-3, 0.5f, -6}, Vector3{-2.2f, 0.5f, -5.6f}, Vector3{-1, 0.5f, -7}}) {
        NavMeshHit hit;
        ASSERT_TRUE(NavMesh::SamplePosition(s, hit, 1.0f));
        remembered.push_back(hit.position);
    }
    NavWorld* w = NavWorld::Current();
    d.a.Box({-2, 1, -6}, {2, 2, 2});
    // Passes the crate's bounds, its centre plus and minus 1, straight to the world instead of
    // through a surface request. The tiles are rebuilt within the call, with no frame to run.
    ASSERT_TRUE(w->UpdateAreas({{{-3, 0, -7}, {-1, 2, -5}}}));
    ASSERT_GT(w->LastUpdateTiles(), 0);
    for (const Vector3& p : remembered) {
        // With the crate and its clearance in place the mesh is farther off than 0.05, so a
        // polygon remembered from before the rebuild would give a hit where the exhaustive search
        // finds none.
        expectSample(p, 0.05f, NavMesh::AllAreas);
        expectSample(p, 2.0f, NavMesh::AllAreas);
        expectPath(p, Vector3{-6, 0, -6});
    }
    // Runs the same chains on the changed mesh. The sources still come from the old edges, so some
    // of them now lie where the outline has moved.
    chains("after an update");
}
