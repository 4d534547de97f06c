// Frame cost of the renderer in a real GL context: the demonstration load of 50 lit, shadowed
// meshes, 500 particles and 50 text labels at 1280 x 720.
//
// Needs a display or the offscreen driver; on this machine:
//   xvfb-run -a -s "-screen 0 1280x720x24" build/bench/render_bench
//   SDL_VIDEODRIVER=offscreen build/bench/render_bench
// Every iteration ends with glFinish, so the time is the whole frame the software rasteriser
// does, not just the time to queue commands. GL_RENDERER is printed in the context block.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/WindowSurface.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/data/Registry.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/DebugOverlay.h"
#include "engine/render/DirectionalLight.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/UiHook.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiModule.h"

using namespace engine;

namespace {

struct Fixture {
    WindowSurface surface;
    std::unique_ptr<Scene> scene;
    bool ok = false;
    std::string error;

    Fixture() {
        RegisterUi(Registry::Instance());  // installs the UI draw hook
        WindowSettings settings;
        settings.vsync = false;  // measure the work, not the display's pace
        ok = surface.Open(settings, &error);
        if (!ok) return;
        benchmark::AddCustomContext("GL_RENDERER", Renderer::GlRendererName());
        benchmark::AddCustomContext("GL_VERSION", Renderer::GlVersionName());
        benchmark::AddCustomContext("drawable", std::to_string(surface.DrawableWidth()) + "x" +
                                                    std::to_string(surface.DrawableHeight()));
        Build();
    }

    void Build() {
        Time::Reset();
        scene = std::make_unique<Scene>("RenderBench");
        Scene& s = *scene;
        SceneObject* cam = s.CreateObject("Camera");
        cam->GetTransform().SetPosition({0, 14, -18});
        cam->GetTransform().SetEulerAngles({38, 0, 0});
        cam->AddComponent<Camera>()->farClip = 200;
        SceneObject* sun = s.CreateObject("Sun");
        sun->GetTransform().SetEulerAngles({50, -30, 0});
        sun->AddComponent<DirectionalLight>();

        SceneObject* ground = s.CreateObject("Ground");
        ground->GetTransform().SetLocalScale({4, 1, 4});
        auto* g = ground->AddComponent<MeshRenderer>();
        g->mesh = PrimitiveMesh::Plane;
        g->color = {0.35f, 0.6f, 0.35f, 1};

        // 50 meshes on a grid, every kind, a few see-through.
        const PrimitiveMesh kinds[] = {PrimitiveMesh::Box, PrimitiveMesh::Sphere,
                                       PrimitiveMesh::Capsule, PrimitiveMesh::Cylinder};
        for (int i = 0; i < 50; ++i) {
            SceneObject* o = s.CreateObject("Mesh");
            o->GetTransform().SetPosition(
                {-13.5f + 3.0f * (i % 10), 1.0f, -6.0f + 3.0f * (i / 10)});
            o->GetTransform().SetEulerAngles({0, 17.0f * i, 0});
            auto* m = o->AddComponent<MeshRenderer>();
            m->mesh = kinds[i % 4];
            m->color = {0.3f + 0.014f * i, 0.5f, 0.9f - 0.012f * i, i % 7 == 0 ? 0.6f : 1.0f};
        }

        // 5 fountains of 100 live particles each (100 a second living one second).
        for (int i = 0; i < 5; ++i) {
            SceneObject* o = s.CreateObject("Fountain");
            o->GetTransform().SetPosition({-12.0f + 6.0f * i, 0.5f, 2.0f});
            o->GetTransform().SetEulerAngles({-90, 0, 0});
            auto* ps = o->AddComponent<ParticleSystem>();
            ps->rateOverTime = 100;
            ps->startLifetime = {1, 1};
            ps->startSpeed = {3, 5};
            ps->startSize = {0.3f, 0.5f};
            ps->startColor = {1, 0.6f, 0.2f, 1};
            ps->colorOverLife = {Color::White(), Color{1, 1, 1, 0}};
            ps->gravityModifier = 0.5f;
        }

        SceneObject* canvas = s.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        for (int i = 0; i < 50; ++i) {
            SceneObject* label = s.CreateObject("Label", &canvas->GetTransform());
            auto* rt = label->AddComponent<RectTransform>();
            rt->SetAnchors({0, 1}, {0, 1});
            rt->SetPivot({0, 1});
            rt->SetSizeDelta({240, 30});
            rt->SetAnchoredPosition({20.0f + 250.0f * (i % 5), -20.0f - 34.0f * (i / 5)});
            auto* t = label->AddComponent<Text>();
            t->text = "Игрок " + std::to_string(i) + " · ∞ coins";
            t->fontSize = 22;
        }
        // One second of simulation, so the fountains hold their steady 500 particles.
        for (int i = 0; i < 60; ++i) Step();
    }

    void Step() {
        Input::BeginFrame();
        scene->RunFrame(1.0f / 60.0f);
        DebugOverlay::RunPass(*scene);
        scene->EndFrame();
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

bool Ready(benchmark::State& state) {
    if (F().ok) return true;
    state.SkipWithError(("no GL window: " + F().error).c_str());
    return false;
}

// What the window runner does each frame: simulate, draw picture and UI, show it.
void BM_Frame(benchmark::State& state) {
    if (!Ready(state)) return;
    Fixture& f = F();
    for (auto _ : state) {
        f.Step();
        f.surface.RenderScene(*f.scene);
        f.surface.FinishFrame();
        f.surface.Swap();
        glFinish();
    }
    const RenderStats& st = f.surface.GetRenderer().Stats();
    state.counters["meshes"] = st.meshes;
    state.counters["particles"] = st.particles;
    state.counters["drawCalls"] = st.drawCalls;
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The frame at a quality preset (0 low, 1 medium, 2 high) and a render scale in hundredths: what
// the presets and the automatic scale buy.
void BM_FrameAt(benchmark::State& state) {
    if (!Ready(state)) return;
    Fixture& f = F();
    Renderer& r = f.surface.GetRenderer();
    r.SetSettings({static_cast<RenderQuality>(state.range(0)), state.range(1) / 100.0f});
    for (auto _ : state) {
        f.Step();
        f.surface.RenderScene(*f.scene);
        f.surface.FinishFrame();
        f.surface.Swap();
        glFinish();
    }
    state.counters["drawCalls"] = r.Stats().drawCalls;
    state.counters["pixels"] = r.Stats().pixels;
    r.SetSettings({});
}
BENCHMARK(BM_FrameAt)
    ->Args({2, 100})
    ->Args({1, 100})
    ->Args({0, 100})
    ->Args({2, 70})
    ->Args({0, 70})
    ->Args({0, 50})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The same in a run that ends with a screenshot: every frame goes through the kept target.
void BM_FrameKept(benchmark::State& state) {
    if (!Ready(state)) return;
    Fixture& f = F();
    f.surface.GetRenderer().SetKeepFrame(true);
    for (auto _ : state) {
        f.Step();
        f.surface.RenderScene(*f.scene);
        f.surface.FinishFrame();
        f.surface.Swap();
        glFinish();
    }
    f.surface.GetRenderer().SetKeepFrame(false);
}
BENCHMARK(BM_FrameKept)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Overlay, the 50 labels, the copy to the window and the swap, over an unchanged picture.
void BM_UiAndPresent(benchmark::State& state) {
    if (!Ready(state)) return;
    Fixture& f = F();
    f.surface.RenderScene(*f.scene);
    for (auto _ : state) {
        f.surface.FinishFrame();
        f.surface.Swap();
        glFinish();
    }
}
BENCHMARK(BM_UiAndPresent)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same with no user interface drawn: the copy to the window and the swap alone.
void BM_PresentOnly(benchmark::State& state) {
    if (!Ready(state)) return;
    Fixture& f = F();
    f.surface.RenderScene(*f.scene);
    UiDrawHook::Callback saved = UiDrawHook::Get();
    UiDrawHook::Set(nullptr);
    for (auto _ : state) {
        f.surface.FinishFrame();
        f.surface.Swap();
        glFinish();
    }
    UiDrawHook::Set(saved);
}
BENCHMARK(BM_PresentOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The 3D picture alone (shadow map, meshes, particles), no UI, no swap.
void BM_SceneOnly(benchmark::State& state) {
    if (!Ready(state)) return;
    Fixture& f = F();
    for (auto _ : state) {
        f.surface.GetRenderer().BeginFrame(f.surface.DrawableWidth(), f.surface.DrawableHeight());
        f.surface.GetRenderer().RenderScene(*f.scene);
        glFinish();
    }
}
BENCHMARK(BM_SceneOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The picture's submission alone, as a window's render stage sees it: the calling thread's time
// in RenderScene, its waits for the driver included (on a software rasteriser it waits for the
// shadow map to be drawn before a draw may sample it). The queue is drained outside the timing,
// so that every iteration starts with the rasteriser idle, as a frame does after the swap.
void BM_SceneSubmit(benchmark::State& state) {
    if (!Ready(state)) return;
    Fixture& f = F();
    Renderer& r = f.surface.GetRenderer();
    for (auto _ : state) {
        r.BeginFrame(f.surface.DrawableWidth(), f.surface.DrawableHeight());
        r.RenderScene(*f.scene);
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.counters["drawCalls"] = r.Stats().drawCalls;
}
BENCHMARK(BM_SceneSubmit)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same without the shadow map, to see what the shadows cost.
void BM_SceneNoShadows(benchmark::State& state) {
    if (!Ready(state)) return;
    Fixture& f = F();
    DirectionalLight* sun = f.scene->Find("Sun")->GetComponent<DirectionalLight>();
    sun->shadows = false;
    for (auto _ : state) {
        f.surface.GetRenderer().BeginFrame(f.surface.DrawableWidth(), f.surface.DrawableHeight());
        f.surface.GetRenderer().RenderScene(*f.scene);
        glFinish();
    }
    sun->shadows = true;
}
BENCHMARK(BM_SceneNoShadows)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One part of the picture at a time, to see where a software rasteriser spends the frame:
// 0 background only, 1 the ground plane, 2 the 50 meshes, 3 the 500 particles.
void BM_ScenePart(benchmark::State& state) {
    if (!Ready(state)) return;
    Fixture& f = F();
    const int part = static_cast<int>(state.range(0));
    std::vector<Component*> all;
    f.scene->FindComponents(all);
    auto keep = [part](Component* c) {
        if (dynamic_cast<Camera*>(c) || dynamic_cast<DirectionalLight*>(c)) return true;
        if (auto* m = dynamic_cast<MeshRenderer*>(c))
            return m->mesh == PrimitiveMesh::Plane ? part == 1 : part == 2;
        if (dynamic_cast<ParticleSystem*>(c)) return part == 3;
        return false;
    };
    for (Component* c : all) c->SetEnabled(keep(c));
    for (auto _ : state) {
        f.surface.GetRenderer().BeginFrame(f.surface.DrawableWidth(), f.surface.DrawableHeight());
        f.surface.GetRenderer().RenderScene(*f.scene);
        glFinish();
    }
    for (Component* c : all) c->SetEnabled(true);
}
BENCHMARK(BM_ScenePart)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// Game simulation of the frame without drawing (what headless pays).
void BM_SimulateOnly(benchmark::State& state) {
    if (!Ready(state)) return;
    for (auto _ : state) F().Step();
}
BENCHMARK(BM_SimulateOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    F();  // the window first, so the context block names the GL renderer
    benchmark::RunSpecifiedBenchmarks();
    F().scene.reset();
    F().surface.Close();
    benchmark::Shutdown();
    return 0;
}
