// The spline work an aiming fighter does every frame: one rebuild of its 3-node arc (alignment,
// segments, lengths) and 15 points sampled along it; and the frame of an arc nobody reads.

#include <benchmark/benchmark.h>

#include "engine/core/Core.h"
#include "game/spline/Kq_Spline.h"
#include "game/spline/Kq_SplineHandle.h"
#include "game/spline/Kq_SplineNode.h"

namespace {

using engine::Vector3;

// A bent arc like a throw's: start, raised middle, target.
struct Arc {
    engine::Scene scene;
    game::Kq_Spline* spline = nullptr;

    Arc() {
        engine::Time::Reset();
        spline = scene.CreateObject("Arc")->AddComponent<game::Kq_Spline>();
        const Vector3 points[3] = {{0, 1, 0}, {2, 3, 4}, {5, 1, 8}};
        const float yaws[3] = {0, 20, 40};
        for (int i = 0; i < 3; ++i) {
            engine::SceneObject* n = scene.CreateObject("Node");
            n->GetTransform().SetPosition(points[i]);
            n->GetTransform().SetLocalRotation(engine::Quaternion::Euler(0, yaws[i], 0));
            auto* node = n->AddComponent<game::Kq_SplineNode>();
            for (float along : {-1.5f, 1.5f}) {
                engine::SceneObject* h = scene.CreateObject("Handle", &n->GetTransform());
                h->GetTransform().SetLocalPosition({0, 0, along});
                h->AddComponent<game::Kq_SplineHandle>();
            }
            spline->m_nodeOrder.emplace_back(node);
        }
        scene.RunFrame(1.0f / 60.0f);
        scene.EndFrame();
    }
};

void BM_SplineRebuild3Nodes(benchmark::State& state) {
    Arc arc;
    // Held, as the player's arc is: the per-frame rebuild while debug drawing is on.
    arc.spline->SetHeld(true);
    for (auto _ : state) {
        arc.spline->OnFrame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SplineRebuild3Nodes);

// An opponent's arc: drawn only by the overlay and never read, so its frame builds nothing.
void BM_SplineIdleFrame(benchmark::State& state) {
    Arc arc;
    for (auto _ : state) {
        arc.spline->OnFrame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SplineIdleFrame);

// The player's arc between throws: held, so rebuilt every frame as the fighter moves, but read
// only while it aims (arg 1: its length read every frame; arg 0: never read, so the moved
// segments are not measured).
void BM_HeldArcMoving(benchmark::State& state) {
    Arc arc;
    arc.spline->SetHeld(true);
    engine::Transform& end = arc.spline->m_nodeOrder[2]->GetTransform();
    const bool read = state.range(0) != 0;
    float x = 0.0f;
    for (auto _ : state) {
        end.SetPosition({5.0f + (x += 1e-3f), 1.0f, 8.0f});
        arc.spline->OnFrame();
        if (read) benchmark::DoNotOptimize(arc.spline->Length());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HeldArcMoving)->Arg(0)->Arg(1);

void BM_SplineSample15(benchmark::State& state) {
    Arc arc;
    for (auto _ : state) {
        const float length = arc.spline->Length();
        for (int i = 0; i < 15; ++i) {
            Vector3 p =
                arc.spline->GetPositionAtLengthPoint(length * static_cast<float>(i) / 14.0f);
            benchmark::DoNotOptimize(p);
        }
    }
}
BENCHMARK(BM_SplineSample15);

// The same 15 samples asked at once, as the aim line asks them.
void BM_SplineSample15Together(benchmark::State& state) {
    Arc arc;
    float lengths[15];
    Vector3 points[15];
    for (auto _ : state) {
        const float length = arc.spline->Length();
        for (int i = 0; i < 15; ++i) lengths[i] = length * static_cast<float>(i) / 14.0f;
        arc.spline->GetPositionsAtLengthPoints(lengths, points, 15);
        benchmark::DoNotOptimize(points);
    }
}
BENCHMARK(BM_SplineSample15Together);

void BM_SplineNearestDefault(benchmark::State& state) {
    Arc arc;
    const Vector3 probe{3, 0, 3};
    for (auto _ : state) {
        float c = arc.spline->GetNearestSplineCoef(probe);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_SplineNearestDefault);

}  // namespace

BENCHMARK_MAIN();
