// Cost of the frame loop itself: a per-frame hook call, a routine resumed, the scan of routines
// that are not due, a batch of objects made and destroyed, and the heap allocations of a
// steady-state frame (reported as allocs_per_frame; it must stay 0); and of the lookups every
// frame leans on: a component by type, a transform's world pose. Build Release to quote numbers.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/core/Core.h"

namespace {

bool gCounting = false;
std::uint64_t gAllocations = 0;

}  // namespace

// g++ sees the replaced operator new and the free() below as a mismatched pair once inlined; they
// are the pair here, by construction.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (gCounting) ++gAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace engine;

constexpr float kFrameTime = 1.0f / 60.0f;

struct Spinner : Component {
    std::uint64_t frames = 0;
    void OnFrame() override { ++frames; }
};

struct Idler : Component {
    std::uint64_t wakes = 0;
    Routine EveryFrame() {
        for (;;) {
            co_await NextFrame();
            ++wakes;
        }
    }
    Routine Long() {
        for (;;) {
            co_await Wait(1.0e6f);
            ++wakes;
        }
    }
};

// Runs the measured frames with allocation counting on, then reports per-frame and per-item costs.
void RunFrames(benchmark::State& state, Scene& scene, double itemsPerFrame) {
    for (int i = 0; i < 10; ++i) {  // settle: starts, list capacities
        scene.RunFrame(kFrameTime);
        scene.EndFrame();
    }
    const std::uint64_t before = gAllocations;
    for (auto _ : state) {
        gCounting = true;
        scene.RunFrame(kFrameTime);
        scene.EndFrame();
        gCounting = false;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = static_cast<double>(gAllocations - before) / frames;
    if (itemsPerFrame > 0) {
        state.SetItemsProcessed(static_cast<std::int64_t>(frames * itemsPerFrame));
        // Seconds per item: the console shows it with an SI prefix ("4.6n" is 4.6 ns).
        state.counters["per_item"] = benchmark::Counter(
            frames * itemsPerFrame, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

// A lookup by type on an object of six components, for the last one, for an interface that
// only the last one has, and for a type it lacks: what interface layout, physics sync and game
// code pay per GetComponent. Arg 1 asks dynamic_cast directly over the same list, for the ratio.
struct LookA : Component {};
struct LookB : Component {};
struct LookC : Component {};
struct LookD : Component {};
struct LookE : Component {};
struct Tagged {
    virtual ~Tagged() = default;
};
struct LookLast : Component, Tagged {};
struct LookAbsent : Component {};

template <class T>
T* ByDynamicCast(const SceneObject& o) {
    for (const auto& c : o.Components())
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

void BM_GetComponent(benchmark::State& state) {
    Scene scene;
    SceneObject* o = scene.CreateObject("O");
    o->AddComponent<LookA>();
    o->AddComponent<LookB>();
    o->AddComponent<LookC>();
    o->AddComponent<LookD>();
    o->AddComponent<LookE>();
    o->AddComponent<LookLast>();
    const bool direct = state.range(0) != 0;
    for (auto _ : state) {
        if (direct) {
            benchmark::DoNotOptimize(ByDynamicCast<LookLast>(*o));
            benchmark::DoNotOptimize(ByDynamicCast<Tagged>(*o));
            benchmark::DoNotOptimize(ByDynamicCast<LookAbsent>(*o));
        } else {
            benchmark::DoNotOptimize(o->GetComponent<LookLast>());
            benchmark::DoNotOptimize(o->GetComponent<Tagged>());
            benchmark::DoNotOptimize(o->GetComponent<LookAbsent>());
        }
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_GetComponent)->Arg(0)->Arg(1);

// An eight-deep chain of links, each a little up, forward and turned: returns its leaf.
Transform* DeepChain(Scene& scene, Transform*& root) {
    Transform* t = &scene.CreateObject("Root")->GetTransform();
    root = t;
    for (int i = 0; i < 8; ++i) {
        t = &scene.CreateObject("Link", t)->GetTransform();
        t->SetLocalPosition({0.0f, 0.5f, 0.1f});
        t->SetLocalRotation(Quaternion::Euler(0.0f, 10.0f, 0.0f));
    }
    return t;
}

// World position and rotation of the leaf of an eight-deep chain: read again while nothing moved
// (arg 0, kept from the last read), or after its root moved (arg 1, walked up the chain again).
void BM_WorldPoseOfADeepLeaf(benchmark::State& state) {
    Scene scene;
    Transform* rootLink = nullptr;
    Transform* t = DeepChain(scene, rootLink);
    Transform& root = *rootLink;
    const bool moved = state.range(0) != 0;
    float x = 0.0f;
    for (auto _ : state) {
        if (moved) root.SetLocalPosition({x += 1e-3f, 0.0f, 0.0f});
        benchmark::DoNotOptimize(t->Position());
        benchmark::DoNotOptimize(t->Rotation());
    }
}
BENCHMARK(BM_WorldPoseOfADeepLeaf)->Arg(0)->Arg(1);

// The same leaf's position and rotation after its root moved, read as the physics reads a body's
// pose: one after the other (arg 0, two walks up the chain) or both at once (arg 1, one walk).
void BM_WorldPoseBothAtOnce(benchmark::State& state) {
    Scene scene;
    Transform* rootLink = nullptr;
    Transform* t = DeepChain(scene, rootLink);
    Transform& root = *rootLink;
    const bool together = state.range(0) != 0;
    float x = 0.0f;
    Vector3 p;
    Quaternion q;
    for (auto _ : state) {
        root.SetLocalPosition({x += 1e-3f, 0.0f, 0.0f});
        if (together) {
            t->GetPositionAndRotation(p, q);
        } else {
            p = t->Position();
            q = t->Rotation();
        }
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(q);
    }
}
BENCHMARK(BM_WorldPoseBothAtOnce)->Arg(0)->Arg(1);

// A skeleton posed bone by bone, as an animator writes it each frame: a root moved, then six bones
// turned one after another, each with meshes and a hand below it; then the hand's world pose read,
// as a held ball's trail reads it. A change that meets a subtree already changed and unread stops
// there, so the later bones do not mark again what the root's move marked.
void BM_PoseASkeleton(benchmark::State& state) {
    Scene scene;
    Transform& root = scene.CreateObject("Fighter")->GetTransform();
    Transform& hips = scene.CreateObject("Hips", &root)->GetTransform();
    std::vector<Transform*> bones;
    Transform* hand = nullptr;
    for (int b = 0; b < 6; ++b) {
        Transform* bone = &scene.CreateObject("Bone", b < 3 ? &hips : bones[1])->GetTransform();
        bones.push_back(bone);
        Transform* t = bone;
        for (int d = 0; d < 3; ++d) {
            scene.CreateObject("Mesh", t);
            t = &scene.CreateObject("Link", t)->GetTransform();
            t->SetLocalPosition({0.0f, -0.3f, 0.0f});
        }
        hand = t;
    }
    float a = 0.0f;
    for (auto _ : state) {
        root.SetLocalPosition({a += 1e-3f, 0.0f, 0.0f});
        for (Transform* bone : bones) bone->SetLocalRotation(Quaternion::Euler(a, 0.0f, 0.0f));
        benchmark::DoNotOptimize(hand->Position());
        benchmark::DoNotOptimize(hand->Version());
    }
}
BENCHMARK(BM_PoseASkeleton);

// One frame of N objects with one trivial per-frame component each.
void BM_FrameOfComponents(benchmark::State& state) {
    Time::Reset();
    const int n = static_cast<int>(state.range(0));
    Scene scene;
    for (int i = 0; i < n; ++i) scene.CreateObject("O")->AddComponent<Spinner>();
    RunFrames(state, scene, n);
    Time::Reset();
}
BENCHMARK(BM_FrameOfComponents)->Arg(1000)->Arg(10000);

// Components that need no hook pay nothing: the same frame with 10 hookless components per object.
void BM_FrameOfComponentsAmongQuietOnes(benchmark::State& state) {
    struct Quiet : Component {};
    Time::Reset();
    Scene scene;
    for (int i = 0; i < 1000; ++i) {
        SceneObject* o = scene.CreateObject("O");
        for (int k = 0; k < 10; ++k) o->AddComponent<Quiet>();
        o->AddComponent<Spinner>();
    }
    RunFrames(state, scene, 1000);
    Time::Reset();
}
BENCHMARK(BM_FrameOfComponentsAmongQuietOnes);

// N routines that all wait for the next frame, all resumed in one frame.
void BM_ResumeRoutines(benchmark::State& state) {
    Time::Reset();
    const int n = static_cast<int>(state.range(0));
    Scene scene;
    for (int i = 0; i < n / 10; ++i) {
        auto* idler = scene.CreateObject("O")->AddComponent<Idler>();
        for (int k = 0; k < 10; ++k) idler->StartRoutine(idler->EveryFrame());
    }
    RunFrames(state, scene, n);
    Time::Reset();
}
BENCHMARK(BM_ResumeRoutines)->Arg(10000);

// N routines in a long wait of game seconds: the per-frame scan when none is due.
void BM_ScanWaitingRoutines(benchmark::State& state) {
    Time::Reset();
    const int n = static_cast<int>(state.range(0));
    Scene scene;
    for (int i = 0; i < n / 10; ++i) {
        auto* idler = scene.CreateObject("O")->AddComponent<Idler>();
        for (int k = 0; k < 10; ++k) idler->StartRoutine(idler->Long());
    }
    RunFrames(state, scene, n);
    Time::Reset();
}
BENCHMARK(BM_ScanWaitingRoutines)->Arg(10000);

// Destruction batches: every frame N fighters-like trees (a root with 4 children, a routine on the
// root) are made and destroyed at its end; per item is one tree made, started and torn down.
void BM_CreateAndDestroyTrees(benchmark::State& state) {
    Time::Reset();
    const int n = static_cast<int>(state.range(0));
    Scene scene;
    for (int i = 0; i < 1000; ++i) scene.CreateObject("Bystander")->AddComponent<Spinner>();
    scene.RunFrame(kFrameTime);
    scene.EndFrame();
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            SceneObject* root = scene.CreateObject("Tree");
            auto* idler = root->AddComponent<Idler>();
            idler->StartRoutine(idler->EveryFrame());
            root->AddComponent<Spinner>();
            for (int k = 0; k < 4; ++k)
                scene.CreateObject("Part", &root->GetTransform())->AddComponent<Spinner>();
            scene.Destroy(root);
        }
        scene.RunFrame(kFrameTime);
        scene.EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["per_item"] =
        benchmark::Counter(static_cast<double>(state.iterations() * n),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Time::Reset();
}
BENCHMARK(BM_CreateAndDestroyTrees)->Arg(10)->Arg(200);

// The loop with nothing in it.
void BM_EmptyFrame(benchmark::State& state) {
    Time::Reset();
    Scene scene;
    RunFrames(state, scene, 0);
    Time::Reset();
}
BENCHMARK(BM_EmptyFrame);

}  // namespace

BENCHMARK_MAIN();
