/*
 * Gives a test one object, "Model", with an EventLog and an Animator on it, driven by a controller
 * parsed from JSON. Building an AnimScene resets the game time and registers the event methods;
 * Frame then advances the scene by dt, and the methods that clip events call leave their name and
 * time in EventLog::calls.
 */
#pragma once

// Helpers for the animation tests: controllers from inline JSON, a component whose methods clip
// events call by name, and a scene run at a fixed frame time.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/core/Core.h"
#include "engine/data/Registry.h"

namespace animtest {

using namespace engine;

// Records which event method ran, and at what game time.
struct EventLog : Component {
    std::vector<std::pair<std::string, double>> calls;
    std::function<void(const std::string&)> onCall;
    void Note(const char* m) {
        calls.emplace_back(m, Time::GameTime());
        // Runs after the entry is stored, so a callback that uses Count already sees this call.
        if (onCall) onCall(m);
    }
    void Attack() { Note("Attack"); }
    void Close() { Note("Close"); }
    void Tick() { Note("Tick"); }
    int Count(const std::string& m) const {
        int n = 0;
        for (const auto& c : calls) n += c.first == m;
        return n;
    }
};

// The registry is shared by the whole process, so the static flag keeps later scenes and
// controllers from registering EventLog again.
inline void RegisterEventMethods() {
    static bool done = false;
    if (done) return;
    done = true;
    Registry::Instance()
        .Component<EventLog>("EventLog")
        .Method("Attack", &EventLog::Attack)
        .Method("Close", &EventLog::Close)
        .Method("Tick", &EventLog::Tick);
}

inline std::shared_ptr<const AnimatorController> MakeController(const std::string& json) {
    RegisterEventMethods();
    std::string error;
    auto c = AnimatorController::Parse(json, "test.json", error);
    // A parse failure marks the test as failed with the parser's message but does not stop it; the
    // caller then gets a null controller.
    EXPECT_TRUE(c) << error;
    return c;
}

struct AnimScene {
    Scene scene;
    SceneObject* object;
    Animator* animator;
    EventLog* events;
    float dt;

    explicit AnimScene(const std::string& json, float frameTime = 0.1f) : dt(frameTime) {
        Time::Reset();
        RegisterEventMethods();
        object = scene.CreateObject("Model");
        events = object->AddComponent<EventLog>();
        animator = object->AddComponent<Animator>();
        animator->SetController(MakeController(json));
    }
    void Frame() {
        scene.RunFrame(dt);
        scene.EndFrame();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Finds the child or makes it, so repeated calls are fine; a new one hangs directly under the
    // model and takes the whole path as its name.
    Transform& Child(const std::string& path) {
        Transform* t = object->GetTransform().Find(path);
        if (!t) t = &scene.CreateObject(path, &object->GetTransform())->GetTransform();
        return *t;
    }
};

}  // namespace animtest
