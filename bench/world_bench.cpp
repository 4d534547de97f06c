// Effects as a busy match has them: 50 effects alive at once, each frame. The steady benchmark
// keeps 50 looping effects and measures what the cleaners add to the frame (their check of the
// particle systems) against the same 50 without cleaners; the churn benchmark copies the shipped
// spark effect from its template at a steady rate so that about 50 are alive, each removing
// itself when its particles die: the whole life of an effect, copy to destruction, per frame.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "engine/app/EngineModules.h"
#include "engine/core/Core.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneLoader.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "game/GameModule.h"
#include "game/world/ParticlesAutoClean.h"

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kEffects = 50;

void Once() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterEngine(Registry::Instance());
    game::RegisterGame(Registry::Instance());
    Log::SetConsole(false);
}

std::unique_ptr<Scene> CameraScene() {
    auto scene = std::make_unique<Scene>("Effects");
    scene->BeginLoad();
    SceneObject* cam = scene->CreateObject("Main Camera");
    cam->SetTag("MainCamera");
    cam->GetTransform().SetPosition({0, 8, -12});
    cam->AddComponent<Camera>();
    scene->FinishLoad();
    return scene;
}

void BM_FiftyLiveEffects(benchmark::State& state) {
    Once();
    Time::Reset();
    const bool cleaners = state.range(0) != 0;
    auto scene = CameraScene();
    scene->BeginLoad();
    for (int i = 0; i < kEffects; ++i) {
        SceneObject* o = scene->CreateObject("Fx");
        o->GetTransform().SetPosition(
            {static_cast<float>(i % 10) - 5.0f, 0, static_cast<float>(i / 10)});
        auto* ps = o->AddComponent<ParticleSystem>();
        ps->rateOverTime = 20;
        ps->maxParticles = 20;
        if (cleaners) o->AddComponent<game::ParticlesAutoClean>();
    }
    scene->FinishLoad();
    for (int i = 0; i < 120; ++i) {  // fill the systems
        scene->RunFrame(kFrame);
        scene->EndFrame();
    }
    for (auto _ : state) {
        scene->RunFrame(kFrame);
        scene->EndFrame();
    }
    state.counters["effects"] = static_cast<double>(game::ParticlesAutoClean::Count(*scene).alive);
    state.SetLabel(cleaners ? "with cleaners" : "without cleaners");
}
BENCHMARK(BM_FiftyLiveEffects)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_EffectChurn(benchmark::State& state) {
    Once();
    Time::Reset();
    SceneLoader::ClearTemplateCache();
    const TemplateResult sparks = SceneLoader::LoadTemplate("VfxSparks");
    if (!sparks) {
        state.SkipWithError("the VfxSparks template does not load");
        return;
    }
    auto scene = CameraScene();
    // A spark effect lives about 0.8 s (48 frames); one copy a frame keeps about 50 alive.
    std::int64_t frames = 0;
    auto frame = [&] {
        scene->Instantiate(sparks.asset, {0, 1, 0}, Quaternion::Identity());
        scene->RunFrame(kFrame);
        scene->EndFrame();
        ++frames;
    };
    for (int i = 0; i < 120; ++i) frame();
    for (auto _ : state) frame();
    state.counters["alive"] = static_cast<double>(game::ParticlesAutoClean::Count(*scene).alive);
    state.counters["objects"] = static_cast<double>(scene->ObjectCount());
}
BENCHMARK(BM_EffectChurn)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
