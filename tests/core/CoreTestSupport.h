#pragma once

// Helpers shared by the core tests: a scene that runs frames at a fixed frame time, a component
// that logs its hooks, and a template built in code.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Core.h"

namespace coretest {

using namespace engine;

// Ordered record of what happened, as "tag.hook" lines.
struct CallLog {
    std::vector<std::string> calls;
    bool recordSteps = true;  // off where the frame time makes physics steps noise
    void Add(std::string line) { calls.push_back(std::move(line)); }
    void Clear() { calls.clear(); }
    // Calls that contain `part`, in order.
    std::vector<std::string> Matching(const std::string& part) const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.find(part) != std::string::npos) out.push_back(c);
        return out;
    }
    int Count(const std::string& line) const {
        int n = 0;
        for (const auto& c : calls) n += c == line;
        return n;
    }
};

// Logs every hook it receives; optional callbacks let a test act from inside a hook.
struct Recorder : Component {
    CallLog* log = nullptr;
    std::string tag;
    std::function<void(Recorder&)> onCreate, onStart, onStep, onFrame, onAfter, onDestroy;

    Recorder() = default;
    // AddComponent on an object of a running scene runs OnCreate inside the call, so what OnCreate
    // needs comes through the constructor.
    Recorder(CallLog* l, std::string t, std::function<void(Recorder&)> create = {})
        : log(l), tag(std::move(t)), onCreate(std::move(create)) {}

    void Note(const char* hook) {
        if (log) log->Add(tag + "." + hook);
    }
    void OnCreate() override {
        Note("create");
        if (onCreate) onCreate(*this);
    }
    void OnStart() override {
        Note("start");
        if (onStart) onStart(*this);
    }
    void OnPhysicsStep() override {
        if (!log || log->recordSteps) Note("step");
        if (onStep) onStep(*this);
    }
    void OnFrame() override {
        Note("frame");
        if (onFrame) onFrame(*this);
    }
    void OnAfterFrame() override {
        Note("after");
        if (onAfter) onAfter(*this);
    }
    void OnDestroy() override {
        Note("destroy");
        if (onDestroy) onDestroy(*this);
    }
    void OnDrawOverlay() override { Note("overlay"); }
};

// A scene with a fresh clock, run at a fixed frame time.
struct TestScene {
    CallLog log;  // before the scene: the scene's teardown still logs OnDestroy calls
    Scene scene;
    float frameTime = 1.0f / 60.0f;

    TestScene() { Time::Reset(); }
    ~TestScene() { Time::Reset(); }

    void Frame() {
        scene.RunFrame(frameTime);
        scene.EndFrame();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // A new object at the root (or under parent) with a Recorder tagged `tag`.
    Recorder* Add(const std::string& tag, Transform* parent = nullptr) {
        return Attach(scene.CreateObject(tag, parent), tag);
    }
    Recorder* Attach(SceneObject* o, const std::string& tag) {
        return o->AddComponent<Recorder>(&log, tag);
    }
};

// A template whose object tree is made by a function, as the data module's file templates are.
class CodeTemplate : public TemplateAsset {
public:
    CodeTemplate(std::string name, std::function<SceneObject*(Scene&)> build)
        : build_(std::move(build)) {
        name_ = std::move(name);
    }
    SceneObject* Build(Scene& scene) const override { return build_(scene); }

private:
    std::function<SceneObject*(Scene&)> build_;
};

inline Template MakeTemplate(std::string name, std::function<SceneObject*(Scene&)> build) {
    return std::make_shared<CodeTemplate>(std::move(name), std::move(build));
}

}  // namespace coretest
