// Its own executable: it replaces the global operator new to count allocations.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <vector>

#include "CountingAllocator.h"
#include "engine/core/Core.h"

using namespace engine;

namespace {

struct EveryHook : Component {
    int calls = 0;
    void OnPhysicsStep() override { ++calls; }
    void OnFrame() override { ++calls; }
    void OnAfterFrame() override { ++calls; }
    void OnDrawOverlay() override { ++calls; }
};

struct Waiter : Component {
    int wakes = 0;
    Routine Seconds(float s) {
        for (;;) {
            co_await Wait(s);
            ++wakes;
        }
    }
    Routine Frames() {
        for (;;) {
            co_await NextFrame();
            ++wakes;
        }
    }
};

struct Quiet : Component {};

}  // namespace

// The loop itself must not touch the heap once the scene has settled: components with every hook,
// routines waiting on seconds and on frames, disabled components, inactive objects, a pending
// delayed destruction, physics steps in some frames and not in others.
TEST(FrameAllocation, SteadyStateFrameAllocatesNothing) {
    Time::Reset();
    Scene scene;
    for (int i = 0; i < 200; ++i) {
        SceneObject* o = scene.CreateObject("O");
        o->AddComponent<EveryHook>();
        o->AddComponent<Quiet>();
        auto* w = o->AddComponent<Waiter>();
        w->StartRoutine(w->Seconds(0.05f + 0.01f * static_cast<float>(i % 7)));
        w->StartRoutine(w->Frames());
        if (i % 5 == 0) o->GetComponent<EveryHook>()->SetEnabled(false);
        if (i % 11 == 0) o->SetActive(false);
        SceneObject* child = scene.CreateObject("Child", &o->GetTransform());
        child->AddComponent<EveryHook>();
    }
    scene.Destroy(scene.Roots()[3], 1000.0f);
    for (int i = 0; i < 30; ++i) {  // settle: starts, first steps, list capacities
        scene.RunFrame(1.0f / 60.0f);
        scene.DrawOverlay();
        scene.EndFrame();
    }
    auto* hook = scene.Roots()[1]->GetComponent<EveryHook>();
    auto* waiter = scene.Roots()[1]->GetComponent<Waiter>();
    const int callsBefore = hook->calls, wakesBefore = waiter->wakes;
    std::uint64_t allocations = 0;
    {
        alloccount::Scope scope;
        for (int i = 0; i < 120; ++i) {
            scene.RunFrame(1.0f / 60.0f);
            scene.DrawOverlay();
            scene.EndFrame();
        }
        allocations = scope.Count();
    }
    EXPECT_EQ(allocations, 0u);
    // The frames did run their hooks and routines.
    EXPECT_GT(hook->calls, callsBefore + 3 * 120);
    EXPECT_GT(waiter->wakes, wakesBefore + 120);
    Time::Reset();
}

// Destruction takes its lists from reused storage: a frame that destroys what was made earlier
// (trees with routines, a component alone, an OnDestroy asking again for its own children)
// allocates nothing once the lists have grown.
TEST(FrameAllocation, DestructionBatchesAllocateNothingOnceWarm) {
    struct CleansUp : Component {
        void OnDestroy() override {
            for (Transform* child : GetTransform().Children()) Destroy(&child->GetObject());
        }
    };
    Time::Reset();
    Scene scene;
    std::vector<SceneObject*> trees;
    for (int i = 0; i < 400; ++i) {
        SceneObject* o = scene.CreateObject("Tree");
        o->AddComponent<CleansUp>();
        o->AddComponent<EveryHook>();
        auto* w = o->AddComponent<Waiter>();
        w->StartRoutine(w->Frames());
        for (int k = 0; k < 3; ++k)
            scene.CreateObject("Part", &o->GetTransform())->AddComponent<EveryHook>();
        trees.push_back(o);
    }
    std::size_t next = 0;
    auto frame = [&] {
        for (int k = 0; k < 5; ++k) {
            SceneObject* tree = trees[next++];
            scene.Destroy(tree->GetComponent<EveryHook>());
            scene.Destroy(tree);
        }
        scene.RunFrame(1.0f / 60.0f);
        scene.EndFrame();
    };
    for (int i = 0; i < 20; ++i) frame();
    std::uint64_t allocations = 0;
    {
        alloccount::Scope scope;
        for (int i = 0; i < 40; ++i) frame();
        allocations = scope.Count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(scene.ObjectCount(), (400u - 300u) * 4u);
    Time::Reset();
}

TEST(FrameAllocation, CountingWorks) {
    alloccount::Scope scope;
    static int* volatile sink = nullptr;
    sink = new int(3);
    delete sink;
    EXPECT_EQ(scope.Count(), 1u);
    // The nothrow form is counted as well and is freed by the same allocator; under
    // AddressSanitizer a mismatched pair aborts here. std::stable_sort takes its buffer this way.
    sink = new (std::nothrow) int(4);
    delete sink;
    EXPECT_EQ(scope.Count(), 2u);
    std::vector<int> values(100);
    for (int i = 0; i < 100; ++i) values[static_cast<std::size_t>(i)] = (i * 37) % 100;
    const std::uint64_t beforeSort = scope.Count();
    std::stable_sort(values.begin(), values.end());
    EXPECT_GT(scope.Count(), beforeSort);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}
