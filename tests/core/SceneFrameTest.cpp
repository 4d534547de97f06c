#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Core.h"

using namespace engine;

namespace {

std::vector<std::string> gCalls;

struct Recorder : Component {
    std::string tag;
    void OnCreate() override { gCalls.push_back(tag + ".create"); }
    void OnStart() override { gCalls.push_back(tag + ".start"); }
    void OnPhysicsStep() override { gCalls.push_back(tag + ".step"); }
    void OnFrame() override { gCalls.push_back(tag + ".frame"); }
    void OnAfterFrame() override { gCalls.push_back(tag + ".after"); }
    void OnDestroy() override { gCalls.push_back(tag + ".destroy"); }
};

struct Waiter : Component {
    int wakes = 0;
    Routine Run(float s) {
        for (;;) {
            co_await Wait(s);
            ++wakes;
        }
    }
};

}  // namespace

TEST(SceneFrame, HookOrderAndSteps) {
    Time::Reset();
    gCalls.clear();
    Scene scene;
    auto* r = scene.CreateObject("A")->AddComponent<Recorder>();
    r->tag = "a";
    gCalls.clear();
    scene.RunFrame(0.05f);  // 2 steps at 0.02, 0.01 left
    scene.EndFrame();
    std::vector<std::string> expected{"a.start", "a.step", "a.step", "a.frame", "a.after"};
    EXPECT_EQ(gCalls, expected);
    EXPECT_NEAR(scene.PhysicsRemainder(), 0.01f, 1e-5f);
}

TEST(SceneFrame, RoutineWaitsAndDestroy) {
    Time::Reset();
    Scene scene;
    SceneObject* o = scene.CreateObject("W");
    auto* w = o->AddComponent<Waiter>();
    RoutineHandle h = w->StartRoutine(w->Run(0.5f));
    EXPECT_TRUE(h);
    for (int i = 0; i < 30; ++i) {
        scene.RunFrame(1.0f / 60.0f);
        scene.EndFrame();
    }
    EXPECT_EQ(w->wakes, 1);
    Ref<Waiter> ref(w);
    scene.Destroy(o);
    EXPECT_TRUE(ref);
    scene.RunFrame(1.0f / 60.0f);
    scene.EndFrame();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(h);
}
