// Per-frame cost of the user interface and the animators, and their heap allocations per frame
// (both should be zero once running).

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/core/Core.h"
#include "engine/data/Registry.h"
#include "engine/input/Input.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ImGuiDrawSink.h"
#include "engine/ui/Image.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"

namespace {
// Raised by operator new below and read as a difference between two moments, so its absolute
// value, which includes start-up and the benchmark library, does not matter.
std::atomic<long long> gAllocations{0};
}  // namespace

// Counts every allocation of the process; malloc and free underneath.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    // Relaxed order is enough: the count guards no other memory, it only must not lose an
    // increment when several threads allocate.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken here for exhausted memory, so a request for
    // zero bytes asks for one.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The memory comes from malloc above, so both forms of delete must hand it to free; the sized form
// has no use for the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace engine;

namespace {

// Counts the draw calls and draws nothing, so a frame timed with it holds the interface's own work
// and no renderer's.
class NullSink : public UiDrawSink {
public:
    int calls = 0;
    void FillRect(const UiRect&, Color) override { ++calls; }
    void Sprite(const UiRect&, std::string_view, Color) override { ++calls; }
    void Text(const UiRect&, std::string_view, float, TextAlignment, Color) override { ++calls; }
    void Circle(Vector2, float, Color, bool) override { ++calls; }
    void Line(Vector2, Vector2, Color, float) override { ++calls; }
};

// A HUD: 50 labels in a grid, 20 images, 3 buttons, the stick.
void BuildHud(Scene& scene) {
    SceneObject* canvas = scene.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    // Anchors and pivot all at (0,0) make pos the plain offset of the element's own (0,0) corner
    // from the canvas's, and size its full size, so the grids below can be read as coordinates.
    auto element = [&](const std::string& name, Vector2 pos, Vector2 size) {
        SceneObject* o = scene.CreateObject(name, &canvas->GetTransform());
        auto* rt = o->AddComponent<RectTransform>();
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetPivot({0, 0});
        rt->SetAnchoredPosition(pos);
        rt->SetSizeDelta(size);
        return o;
    };
    for (int i = 0; i < 20; ++i) element("Img", {i * 60.0f, 600}, {50, 50})->AddComponent<Image>()->sprite = "circle";
    for (int i = 0; i < 50; ++i) {
        // Ten columns and five rows: label 37 has column 7 and row 3, so it lands at x = 840, y =
        // 340.
        auto* t = element("Label", {(i % 10) * 120.0f, 100 + (i / 10) * 80.0f}, {110, 40})->AddComponent<Text>();
        t->text = "Игрок " + std::to_string(i) + " ∞";
    }
    for (int i = 0; i < 3; ++i) {
        SceneObject* b = element("Button", {900, 100 + i * 90.0f}, {200, 70});
        b->AddComponent<Image>();
        b->AddComponent<Button>();
    }
    element("Stick", {40, 40}, {200, 200})->AddComponent<Joystick>();
}

// Times the whole interface path of a frame: touch input, the scene's frame, then the draw into
// the counting sink. The finger goes down on the first frame and stays down, so the stick is in
// use throughout.
void BM_UiFrameHeadless(benchmark::State& state) {
    // Time, Input and Screen are shared by the whole process, and the library may call this
    // function several times with growing iteration counts, so each call starts them afresh.
    Time::Reset();
    Input::Reset();
    Screen::Reset();
    Scene scene;
    BuildHud(scene);
    NullSink sink;
    long long frames = 0;
    long long before = 0;
    for (auto _ : state) {
        // The touch starts at (140, 140), the middle of the stick's 40 to 240 square, and slides
        // one unit a frame up to x = 189 before it jumps back.
        Input::BeginFrame();
        // A finger held on the stick, moving.
        Input::InjectTouch(1, {140.0f + static_cast<float>(frames % 50), 140}, frames == 0 ? TouchPhase::Began : TouchPhase::Moved);
        scene.RunFrame(1.0f / 60.0f);
        scene.EndFrame();
        scene.System<UiSystem>().Draw(sink);
        // The first ten frames are warm-up, in which buffers may still grow; the count is noted at
        // the end of the tenth.
        if (++frames == 10) before = gAllocations.load();
    }
    // With 110 frames, the allocations of the last 100 are divided by 100. A run of ten frames or
    // fewer never passes the warm-up and reports 0.
    state.counters["allocs/frame"] =
        frames > 10 ? static_cast<double>(gAllocations.load() - before) / static_cast<double>(frames - 10) : 0.0;
    // The sink adds up over the whole run, warm-up included, hence the division by all frames.
    state.counters["draw calls"] = static_cast<double>(sink.calls) / static_cast<double>(frames);
    // The finger was never lifted, so the reset keeps it from reaching the next benchmark.
    Input::Reset();
}
BENCHMARK(BM_UiFrameHeadless);

// The same HUD drawn into a real ImGui draw list (no GL: the list is built, not rendered).
void BM_UiDrawImGui(benchmark::State& state) {
    Time::Reset();
    Input::Reset();
    Screen::Reset();
    Scene scene;
    BuildHud(scene);
    // The scene runs this single frame only; the timed loop then draws the same HUD state again
    // and again.
    scene.RunFrame(1.0f / 60.0f);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 720);
    unsigned char* pixels;
    int w, h;
    // Called for its side effect: it builds the font atlas, which NewFrame needs when no renderer
    // backend has done so. The pixels themselves go unused.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    long long frames = 0, before = 0;
    long long vertices = 0;
    for (auto _ : state) {
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        // ImGui starts the background list empty in each frame, so the sink is made anew after
        // NewFrame and has to be done before Render closes the list.
        ImGuiDrawSink sink(ImGui::GetBackgroundDrawList(), 720);
        scene.System<UiSystem>().Draw(sink);
        ImGui::Render();
        // Overwritten each frame, so the counter shows the last frame's vertices, not a sum.
        vertices = ImGui::GetDrawData()->TotalVtxCount;
        if (++frames == 10) before = gAllocations.load();
    }
    state.counters["allocs/frame"] =
        frames > 10 ? static_cast<double>(gAllocations.load() - before) / static_cast<double>(frames - 10) : 0.0;
    state.counters["vertices"] = static_cast<double>(vertices);
    ImGui::DestroyContext();
}
BENCHMARK(BM_UiDrawImGui);

// The layout pass alone over the HUD plus 8 health bars (a bar, 5 hearts and a name each) that
// game code moves through their Transforms every frame, as the fight's bars follow the fighters;
// Arg: how many of the bars move (0: a still interface).
void BM_UiLayout(benchmark::State& state) {
    Time::Reset();
    Input::Reset();
    Screen::Reset();
    Scene scene;
    BuildHud(scene);
    SceneObject* canvas = scene.Find("Canvas");
    std::vector<RectTransform*> bars;
    for (int b = 0; b < 8; ++b) {
        SceneObject* bar = scene.CreateObject("Bar", &canvas->GetTransform());
        bars.push_back(bar->AddComponent<RectTransform>());
        for (int h = 0; h < 5; ++h) {
            SceneObject* heart = scene.CreateObject("Heart", &bar->GetTransform());
            auto* rt = heart->AddComponent<RectTransform>();
            // Both anchors are the same point, so a heart keeps its 16 x 16 size whatever the
            // bar's width; the five sit at 0.1, 0.3, 0.5, 0.7 and 0.9 across it.
            rt->SetAnchors({0.1f + 0.2f * static_cast<float>(h), 0.5f}, {0.1f + 0.2f * static_cast<float>(h), 0.5f});
            rt->SetSizeDelta({16, 16});
        }
        SceneObject* name = scene.CreateObject("Name", &bar->GetTransform());
        auto* rt = name->AddComponent<RectTransform>();
        // Anchored from the left to the right end of one edge, so the name's width follows the
        // bar's.
        rt->SetAnchors({0, 1}, {1, 1});
        name->AddComponent<Text>()->text = "Игрок";
    }
    UiSystem& ui = scene.System<UiSystem>();
    // A first layout before the timing, so that Arg 0 measures a pass over an interface that has
    // been laid out already and has not changed since.
    ui.LayoutAll();
    // Indexes bars directly, so an Arg must not exceed the eight bars built above.
    const auto moving = static_cast<std::size_t>(state.range(0));
    long long frames = 0, before = 0;
    for (auto _ : state) {
        const float f = static_cast<float>(frames % 100);
        // The position differs from the previous frame's every time, so a moving bar is never at
        // rest: in frame 7 bar 3 goes to x = 100 + 7 + 150 = 257, and after 100 frames the run
        // starts over.
        for (std::size_t b = 0; b < moving; ++b) bars[b]->SetScreenPosition({100.0f + f + 50.0f * static_cast<float>(b), 300.0f});
        ui.LayoutAll();
        if (++frames == 10) before = gAllocations.load();
    }
    state.counters["allocs/frame"] =
        frames > 10 ? static_cast<double>(gAllocations.load() - before) / static_cast<double>(frames - 10) : 0.0;
}
BENCHMARK(BM_UiLayout)->Arg(0)->Arg(8);

// An empty Attack, registered by name in BM_Animators and carried by every model, so a call to it
// costs the dispatch alone.
struct Sink : Component {
    void Attack() {}
};

// N bone figures on the fighter controller: running, throwing on a timer.
void BM_Animators(benchmark::State& state) {
    Registry::Instance().Component<Sink>("BenchEventSink").Method("Attack", &Sink::Attack);
    // Emptied first, so that the Load below does not depend on what an earlier run left in the
    // cache.
    AnimatorController::ClearCache();
    auto controller = AnimatorController::Load("Fighter");
    if (!controller) {
        state.SkipWithError("assets/anim/Fighter.json did not load");
        return;
    }
    Time::Reset();
    Scene scene;
    const int n = static_cast<int>(state.range(0));
    std::vector<Animator*> animators;
    for (int i = 0; i < n; ++i) {
        SceneObject* model = scene.CreateObject("Model");
        model->AddComponent<Sink>();
        SceneObject* hips = scene.CreateObject("Hips", &model->GetTransform());
        SceneObject* spine = scene.CreateObject("Spine", &hips->GetTransform());
        scene.CreateObject("Head", &spine->GetTransform());
        scene.CreateObject("ArmL", &spine->GetTransform());
        scene.CreateObject("ArmR", &spine->GetTransform());
        scene.CreateObject("LegL", &hips->GetTransform());
        scene.CreateObject("LegR", &hips->GetTransform());
        auto* a = model->AddComponent<Animator>();
        // All figures are given the one controller loaded above; the parameters are set on each
        // animator.
        a->SetController(controller);
        animators.push_back(a);
    }
    long long frames = 0, before = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            // Running flips every 90 frames, and figure i is i frames ahead of figure 0, so the
            // figures do not all change state in the same frame.
            animators[static_cast<std::size_t>(i)]->SetBool("isRunning", ((frames + i) / 90) % 2 == 0);
            // True for one frame in 120. The step of 7 shares no factor with 120, so the figures
            // spread over all 120 phases: with 200 of them, one or two are triggered in every
            // frame.
            animators[static_cast<std::size_t>(i)]->SetBool("isBall", (frames + i * 7) % 120 == 0);
        }
        scene.RunFrame(1.0f / 60.0f);
        scene.EndFrame();
        if (++frames == 10) before = gAllocations.load();
    }
    state.counters["allocs/frame"] =
        frames > 10 ? static_cast<double>(gAllocations.load() - before) / static_cast<double>(frames - 10) : 0.0;
    state.counters["animators"] = n;
}
BENCHMARK(BM_Animators)->Arg(1)->Arg(50)->Arg(200);

}  // namespace

BENCHMARK_MAIN();
