// Cost of placing a marker over the world (a health bar over each fighter): one
// WorldToScreenPoint for a camera that stays put between calls, as between the bars of one frame,
// and for one that moves before every call, which makes it frame the picture afresh each time.
// Build Release to quote numbers.

#include <benchmark/benchmark.h>

#include "engine/core/Core.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"

namespace {

using namespace engine;

void BM_WorldToScreenPoint(benchmark::State& state) {
    const bool moving = state.range(0) != 0;
    Screen::SetSize(1280, 720);
    Scene scene("Bench");
    SceneObject* o = scene.CreateObject("Camera");
    o->GetTransform().SetPosition({0, 12, -10});
    o->GetTransform().SetEulerAngles({50, 0, 0});
    Camera* cam = o->AddComponent<Camera>();
    Vector3 p{1, 0, 2};
    float x = 0.0f;
    for (auto _ : state) {
        if (moving) {
            x += 1e-3f;
            o->GetTransform().SetPosition({x, 12, -10});
        }
        p.x += 1e-4f;
        benchmark::DoNotOptimize(cam->WorldToScreenPoint(p));
    }
    state.SetLabel(moving ? "camera moved before each call" : "camera still");
}
BENCHMARK(BM_WorldToScreenPoint)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
