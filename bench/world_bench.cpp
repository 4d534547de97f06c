// Effects as a busy match has them: 50 effects alive at once, each frame. The steady benchmark
// keeps 50 looping effects and measures what the cleaners add to the frame (their check of the
// particle systems) against the same 50 without cleaners; the churn benchmark copies the shipped
// spark effect from its template at a steady rate so that about 50 are alive, each removing
// itself when its particles die: the whole life of an effect, copy to destruction, per frame.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/EngineModules.h"
#include "engine/core/Core.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneLoader.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "game/GameModule.h"
#include "game/world/ParticlesAutoClean.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "game/projectiles/Ball.h"
#include "game/world/DestructionControl.h"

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

// Breakable props: an arena of 40 x 40 with a navigation surface and N crates as the level has
// them (a navigation-static box, eight hidden pieces with bodies, a debris burst of dust and
// splinters). Every prop breaks in one frame at a ball's first contact; the first benchmark times
// that frame (pieces let loose and flung, debris shown, colliders off, the navigation tiles under
// them rebuilt after the frame, the props destroyed), the second the 60 frames after it while the pieces tumble and
// settle and the debris plays.
struct PropArena {
    std::unique_ptr<Scene> scene = std::make_unique<Scene>("Props");
    std::vector<game::DestructionControl*> props;
    SceneObject* ball = nullptr;

    explicit PropArena(int n, bool nav = true) {
        Scene& s = *scene;
        s.BeginLoad();
        SceneObject* ground = s.CreateObject("Ground");
        ground->GetTransform().SetPosition({0, -0.5f, 0});
        auto* floor = ground->AddComponent<BoxCollider>();
        floor->size = {40, 1, 40};
        floor->navigationStatic = true;
        if (nav) s.CreateObject("Navigation")->AddComponent<NavMeshSurface>();
        for (int i = 0; i < n; ++i) {
            SceneObject* root = s.CreateObject("Crate" + std::to_string(i));
            root->GetTransform().SetPosition(
                {static_cast<float>(i % 6) * 5.0f - 12.5f, 0.55f, static_cast<float>(i / 6) * 5.0f - 12.5f});
            auto* box = root->AddComponent<BoxCollider>();
            box->size = {1.1f, 1.1f, 1.1f};
            box->navigationStatic = true;
            auto* dc = root->AddComponent<game::DestructionControl>();
            for (int k = 0; k < 8; ++k) {
                SceneObject* piece = s.CreateObject("Piece", &root->GetTransform());
                piece->GetTransform().SetLocalPosition(
                    {(k & 1 ? 0.275f : -0.275f), (k & 2 ? 0.275f : -0.275f), (k & 4 ? 0.275f : -0.275f)});
                auto* body = piece->AddComponent<RigidBody>();
                body->isKinematic = true;
                body->mass = 2.5f;
                piece->AddComponent<BoxCollider>()->size = {0.53f, 0.53f, 0.53f};
                piece->SetActive(false);
                dc->partsG.emplace_back(piece);
            }
            SceneObject* debris = s.CreateObject("Debris", &root->GetTransform());
            for (int k = 0; k < 2; ++k) {
                auto* ps = s.CreateObject("Burst", &debris->GetTransform())->AddComponent<ParticleSystem>();
                ps->looping = false;
                ps->rateOverTime = 0;
                ps->bursts = {{0.0f, 28}};
                ps->maxParticles = 32;
            }
            debris->SetActive(false);
            dc->parts = debris;
            props.push_back(dc);
        }
        ball = s.CreateObject("Ball");
        ball->AddComponent<game::Ball>();
        s.FinishLoad();
        for (int i = 0; i < 3; ++i) Frame();
    }
    void Frame() {
        scene->RunFrame(kFrame);
        scene->EndFrame();
    }
    // Every prop meets the ball, then the frame runs.
    void BreakAll() {
        Contact c;
        c.object = ball;
        c.first = true;
        for (game::DestructionControl* p : props) p->OnContact(c);
        Frame();
    }
};

void BM_PropBreakFrame(benchmark::State& state) {
    Once();
    const int n = static_cast<int>(state.range(0));
    const bool nav = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        Time::Reset();
        auto arena = std::make_unique<PropArena>(n, nav);
        state.ResumeTiming();
        arena->BreakAll();
        state.PauseTiming();
        arena.reset();
        state.ResumeTiming();
    }
    state.SetLabel(std::to_string(n) + " props, 8 pieces each, " +
                   (nav ? "with the navigation update" : "no navigation surface"));
}
BENCHMARK(BM_PropBreakFrame)
    ->Args({1, 1})->Args({6, 1})->Args({24, 1})->Args({1, 0})->Args({6, 0})->Args({24, 0})
    ->Unit(benchmark::kMicrosecond);

void BM_FramesAfterPropBreak(benchmark::State& state) {
    Once();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Time::Reset();
        auto arena = std::make_unique<PropArena>(n);
        arena->BreakAll();
        state.ResumeTiming();
        for (int i = 0; i < 60; ++i) arena->Frame();
        state.PauseTiming();
        arena.reset();
        state.ResumeTiming();
    }
    state.SetLabel(std::to_string(n) + " props, the 60 frames after the break (time per 60)");
}
BENCHMARK(BM_FramesAfterPropBreak)->Arg(1)->Arg(6)->Arg(24)->Unit(benchmark::kMicrosecond);

// The same arena with nothing breaking: the frame a standing prop costs.
void BM_StandingProps(benchmark::State& state) {
    Once();
    Time::Reset();
    PropArena arena(static_cast<int>(state.range(0)));
    for (auto _ : state) arena.Frame();
}
BENCHMARK(BM_StandingProps)->Arg(6)->Arg(24)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
