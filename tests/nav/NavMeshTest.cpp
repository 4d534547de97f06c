#include "engine/nav/NavMesh.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Core.h"
#include "engine/nav/NavWorld.h"
#include "engine/physics/Collider.h"

using namespace engine;

namespace {

constexpr float kRadius = 0.5f;

struct Arena {
    Scene scene;
    NavMeshSurface* surface = nullptr;

    Arena() { Time::Reset(); }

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
        Box({10.5f, 1, 0}, {1, 2, 22});
        Box({-10.5f, 1, 0}, {1, 2, 22});
        Box({0, 1, 10.5f}, {22, 2, 1});
        Box({0, 1, -10.5f}, {22, 2, 1});
        Box({0, 1, 0}, {4, 2, 4});
        Box({5, 1, 7.5f}, {0.4f, 2, 5});  // room wall along z
        Box({7.5f, 1, 5}, {5, 2, 0.4f});  // room wall along x
    }

    void Bake() {
        surface = scene.CreateObject("Nav")->AddComponent<NavMeshSurface>();
        surface->agentRadius = kRadius;
        ASSERT_TRUE(surface->BuildNavMesh());
    }
};

float PathLength(const NavMeshPath& p) {
    float l = 0;
    for (std::size_t i = 1; i < p.corners.size(); ++i)
        l += Vector3::Distance(p.corners[i - 1], p.corners[i]);
    return l;
}

bool InsidePillar(Vector3 p, float margin) {
    return std::fabs(p.x) < 2 + margin && std::fabs(p.z) < 2 + margin;
}

}  // namespace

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
        NavMeshHit hit;
        bool found = NavMesh::SamplePosition(c.source, hit, c.radius, NavMesh::AllAreas);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(hit.hit, c.found);
        if (c.found) {
            EXPECT_NEAR(Vector3::Distance(hit.position, c.expected), 0.0f, c.tolerance)
                << hit.position.x << " " << hit.position.y << " " << hit.position.z;
            EXPECT_NEAR(hit.distance, Vector3::Distance(hit.position, c.source), 1e-4f);
            EXPECT_LE(hit.distance, c.radius);
        } else {
            EXPECT_EQ(hit.position, c.source);
        }
    }
}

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
    for (std::size_t i = 1; i < path.corners.size(); ++i)
        for (float t = 0; t <= 1.0f; t += 0.05f)
            EXPECT_FALSE(InsidePillar(Vector3::Lerp(path.corners[i - 1], path.corners[i], t),
                                      kRadius - 0.2f));

    // In the open: a straight line of two corners.
    ASSERT_TRUE(NavMesh::CalculatePath({-6, 0, -6}, {-6, 0, 6}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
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
    ASSERT_TRUE(NavMesh::CalculatePath({-6, 0, -6}, inside.position, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
    ASSERT_GE(path.corners.size(), 2u);
    EXPECT_LT(Vector3::Distance(path.corners.front(), {-6, 0, -6}), 0.25f);
    // It ends outside the room, as near the goal as the walls allow.
    Vector3 end = path.corners.back();
    EXPECT_FALSE(end.x > 5.2f && end.z > 5.2f);
    EXPECT_LT(Vector3::Distance(end, inside.position), 5.0f);
}

TEST(NavMesh, PointsOffTheMeshGiveAnInvalidPath) {
    Arena a;
    a.Build();
    a.Bake();
    NavMeshPath path;
    path.corners.push_back({1, 2, 3});
    EXPECT_FALSE(NavMesh::CalculatePath({40, 0, 40}, {-6, 0, -6}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
    EXPECT_TRUE(path.corners.empty());
    EXPECT_FALSE(NavMesh::CalculatePath({-6, 0, -6}, {-6, 5, -6}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
    // No area selected: nothing is walkable.
    EXPECT_FALSE(NavMesh::CalculatePath({-6, 0, -6}, {-6, 0, 6}, 0, path));
}

TEST(NavMesh, EmptyOrMissingMeshAnswersNone) {
    {
        SCOPED_TRACE("no navigation-static geometry");
        Arena a;
        a.Box({0, -0.5f, 0}, {20, 1, 20}, false);
        a.Bake();
        EXPECT_TRUE(NavWorld::Current()->IsEmpty());
        NavMeshHit hit;
        EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, hit, 10.0f));
        NavMeshPath path;
        EXPECT_FALSE(NavMesh::CalculatePath({0, 0, 0}, {1, 0, 1}, NavMesh::AllAreas, path));
        EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
        a.scene.DrawOverlay();
    }
    {
        SCOPED_TRACE("no scene");
        EXPECT_EQ(NavWorld::Current(), nullptr);
        NavMeshHit hit;
        EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, hit, 10.0f));
        EXPECT_EQ(hit.position, Vector3());
        NavMeshPath path;
        EXPECT_FALSE(NavMesh::CalculatePath({0, 0, 0}, {1, 0, 1}, NavMesh::AllAreas, path));
    }
}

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
    ASSERT_TRUE(NavMesh::SamplePosition({-6, 0.5f, 0}, hit, 1.0f));
    EXPECT_NEAR(hit.position.y, 0.0f, 0.25f);
}

TEST(NavMesh, SurfaceMadeInCodeBakesBeforeItsFirstFrameAndDrawsItsEdges) {
    Arena a;
    a.Build();
    auto* surface = a.scene.CreateObject("Nav")->AddComponent<NavMeshSurface>();
    EXPECT_FALSE(a.scene.FindSystem<NavWorld>()->IsBaked());
    a.scene.RunFrame(0.02f);
    EXPECT_TRUE(a.scene.FindSystem<NavWorld>()->IsBaked());
    Gizmos::BeginPass();
    a.scene.DrawOverlay();
    ASSERT_FALSE(Gizmos::Commands().empty());
    EXPECT_EQ(Gizmos::Commands().size() * 2, a.scene.FindSystem<NavWorld>()->EdgeLines().size());
    EXPECT_EQ(Gizmos::Commands().front().color, surface->overlayColor);
    a.scene.EndFrame();
}

TEST(NavMesh, ASecondSurfaceIsRefused) {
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
    EXPECT_GT(std::fabs(hit.position.x + 6.0f), 1.0f) << "the crate is a hole in the mesh";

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
    a.scene.RunFrame(0.02f);
    a.scene.EndFrame();
    EXPECT_EQ(w->BakeCount(), bakes + 1);
}
