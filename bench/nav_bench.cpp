// Navigation: the bake of a 60 x 60 arena with 20 obstacles, the update of the tiles under one
// obstacle switched off and on, then nearest-point and path queries over it.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/Core.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavWorld.h"
#include "engine/physics/Collider.h"

using namespace engine;

namespace {

BoxCollider* Box(Scene& s, Vector3 center, Vector3 size) {
    SceneObject* o = s.CreateObject("Box");
    o->GetTransform().SetPosition(center);
    auto* b = o->AddComponent<BoxCollider>();
    b->size = size;
    b->navigationStatic = true;
    return b;
}

std::unique_ptr<Scene> Arena() {
    Time::Reset();
    auto s = std::make_unique<Scene>("Arena");
    Box(*s, {0, -0.5f, 0}, {60, 1, 60});
    Box(*s, {30.5f, 1, 0}, {1, 2, 62});
    Box(*s, {-30.5f, 1, 0}, {1, 2, 62});
    Box(*s, {0, 1, 30.5f}, {62, 2, 1});
    Box(*s, {0, 1, -30.5f}, {62, 2, 1});
    for (int i = 0; i < 20; ++i)
        Box(*s,
            {-24.0f + 12.0f * static_cast<float>(i % 5), 1,
             -18.0f + 12.0f * static_cast<float>(i / 5)},
            {3, 2, 3});
    return s;
}

// 1,000 fixed points spread over the arena, the same in every run.
std::vector<Vector3> Points() {
    std::vector<Vector3> p;
    Random::SetSeed(7);
    for (int i = 0; i < 1000; ++i)
        p.push_back({Random::Range(-28.0f, 28.0f), 0.5f, Random::Range(-28.0f, 28.0f)});
    return p;
}

void BM_NavBake(benchmark::State& state) {
    auto scene = Arena();
    NavMeshSurface* surface = scene->CreateObject("Nav")->AddComponent<NavMeshSurface>();
    NavWorld& w = scene->System<NavWorld>();
    for (auto _ : state) benchmark::DoNotOptimize(w.Bake(*surface));
    state.counters["polygons"] = w.PolygonCount();
}
BENCHMARK(BM_NavBake)->Unit(benchmark::kMillisecond);

// One obstacle switched off, its tiles rebuilt, switched on, rebuilt again: two updates an
// iteration, as a prop that breaks and one that comes back.
void BM_NavUpdateOneObstacle(benchmark::State& state) {
    auto scene = Arena();
    BoxCollider* crate = Box(*scene, {6, 1, 6}, {1.1f, 2, 1.1f});
    NavMeshSurface* surface = scene->CreateObject("Nav")->AddComponent<NavMeshSurface>();
    NavWorld& w = scene->System<NavWorld>();
    w.Bake(*surface);
    std::vector<NavBounds> area(1);
    {
        std::vector<Vector3> p;
        std::vector<int> t;
        crate->AppendTriangles(p, t);
        area[0] = {p[0], p[0]};
        for (const Vector3& v : p) area[0] = {Vector3::Min(area[0].min, v), Vector3::Max(area[0].max, v)};
    }
    for (auto _ : state) {
        crate->SetEnabled(false);
        benchmark::DoNotOptimize(w.UpdateAreas(area));
        crate->SetEnabled(true);
        benchmark::DoNotOptimize(w.UpdateAreas(area));
    }
    state.counters["tiles"] = w.LastUpdateTiles();
    state.counters["grid"] = w.TileColumns() * w.TileRows();
    state.counters["bakes"] = w.BakeCount();
}
BENCHMARK(BM_NavUpdateOneObstacle)->Unit(benchmark::kMillisecond);

struct Baked {
    std::unique_ptr<Scene> scene = Arena();
    std::vector<Vector3> points = Points();
    Baked() { scene->CreateObject("Nav")->AddComponent<NavMeshSurface>()->BuildNavMesh(); }
    // The points taken to the mesh, as the bots query from where they stand.
    std::vector<Vector3> OnMesh() const {
        std::vector<Vector3> onMesh;
        for (const Vector3& p : points) {
            NavMeshHit hit;
            if (NavMesh::SamplePosition(p, hit, 5.0f)) onMesh.push_back(hit.position);
        }
        return onMesh;
    }
};

void BM_NavSample1000(benchmark::State& state) {
    Baked b;
    int found = 0;
    for (auto _ : state) {
        found = 0;
        NavMeshHit hit;
        for (const Vector3& p : b.points) found += NavMesh::SamplePosition(p, hit, 5.0f) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
}
BENCHMARK(BM_NavSample1000)->Unit(benchmark::kMicrosecond);

void BM_NavPath1000(benchmark::State& state) {
    Baked b;
    // Query from mesh points, as the AI does.
    const std::vector<Vector3> onMesh = b.OnMesh();
    NavMeshPath path;
    path.corners.reserve(64);
    int complete = 0;
    for (auto _ : state) {
        complete = 0;
        for (std::size_t i = 0; i < 1000; ++i) {
            const Vector3& from = onMesh[i % onMesh.size()];
            const Vector3& to = onMesh[(i * 7 + 13) % onMesh.size()];
            NavMesh::CalculatePath(from, to, NavMesh::AllAreas, path);
            complete += path.status == NavMeshPathStatus::PathComplete ? 1 : 0;
        }
        benchmark::DoNotOptimize(complete);
    }
    state.counters["complete"] = complete;
}
BENCHMARK(BM_NavPath1000)->Unit(benchmark::kMicrosecond);

// What the bots ask, on mesh points and around them: their own place (3 m), a destination (2 m)
// and a wander point that may lie off the mesh (5 m), each at a fighter's height. Arg 1 measures
// every polygon of the box (the plain search the quick one must agree with), arg 0 the quick one.
void BM_NavSampleBotRadii(benchmark::State& state) {
    Baked b;
    NavWorld::SetExhaustive(state.range(0) == 1);
    int found = 0;
    for (auto _ : state) {
        found = 0;
        NavMeshHit hit;
        for (std::size_t i = 0; i < b.points.size(); ++i) {
            const float radius = i % 3 == 0 ? 3.0f : i % 3 == 1 ? 2.0f : 5.0f;
            const Vector3 at{b.points[i].x, 0.0f, b.points[i].z};
            found += NavMesh::SamplePosition(at, hit, radius) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    NavWorld::SetExhaustive(false);
    state.counters["found"] = found;
}
BENCHMARK(BM_NavSampleBotRadii)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Paths between mesh points; arg 1 takes the ends to their polygons with Detour's own search.
void BM_NavPathEnds(benchmark::State& state) {
    Baked b;
    const std::vector<Vector3> onMesh = b.OnMesh();
    NavWorld::SetExhaustive(state.range(0) == 1);
    NavMeshPath path;
    path.corners.reserve(64);
    for (auto _ : state)
        for (std::size_t i = 0; i < 1000; ++i)
            NavMesh::CalculatePath(onMesh[i % onMesh.size()], onMesh[(i * 7 + 13) % onMesh.size()],
                                   NavMesh::AllAreas, path);
    NavWorld::SetExhaustive(false);
}
BENCHMARK(BM_NavPathEnds)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One bot's route as it plans one: a wander point snapped to the mesh (5 m), that answer snapped
// again as the destination (2 m), its own place (3 m), and the path between the two answers,
// whose ends are answers handed back. Arg 1: every query in its plain form.
void BM_NavBotRoute1000(benchmark::State& state) {
    Baked b;
    NavWorld::SetExhaustive(state.range(0) == 1);
    NavMeshPath path;
    path.corners.reserve(64);
    int routes = 0;
    for (auto _ : state) {
        routes = 0;
        for (std::size_t i = 0; i < 1000; ++i) {
            const Vector3& self = b.points[i % b.points.size()];
            const Vector3& wander = b.points[(i * 7 + 13) % b.points.size()];
            NavMeshHit point, goal, origin;
            if (!NavMesh::SamplePosition(wander, point, 5.0f)) continue;
            if (!NavMesh::SamplePosition(point.position, goal, 2.0f)) continue;
            if (!NavMesh::SamplePosition(self, origin, 3.0f)) continue;
            NavMesh::CalculatePath(origin.position, goal.position, NavMesh::AllAreas, path);
            routes += path.status != NavMeshPathStatus::PathInvalid ? 1 : 0;
        }
        benchmark::DoNotOptimize(routes);
    }
    NavWorld::SetExhaustive(false);
    state.counters["routes"] = routes;
}
BENCHMARK(BM_NavBotRoute1000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
