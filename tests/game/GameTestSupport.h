#pragma once

// What the game's scene tests share: a scene run at a fixed frame time over an in-memory store,
// an asset folder of the test's own (for the "names" text and scene files), and templates built
// in code.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/core/Core.h"
#include "engine/data/Assets.h"
#include "engine/store/KeyValueStore.h"
#include "engine/store/Store.h"
#include "game/match/Base.h"
#include "engine/data/SceneFade.h"
#include "game/platform/AnalyticsRecorder.h"

namespace gametest {

using namespace engine;

// A throw-away assets root: text/, scenes/ and templates/ filled by the test.
class TempAssets {
public:
    TempAssets() {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        root_ = std::filesystem::path(testing::TempDir()) /
                ("ballarena-" + std::string(info ? info->test_suite_name() : "t") + "-" +
                 std::string(info ? info->name() : "t") + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        for (const char* sub : {"text", "scenes", "templates", "anim", "sprites"})
            std::filesystem::create_directories(root_ / sub);
        Assets::SetRoot(root_.string());
    }
    ~TempAssets() {
        Assets::SetRoot("");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    void Write(const std::string& relative, const std::string& content) const {
        std::ofstream(root_ / relative, std::ios::binary) << content;
    }
    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
};

// Fresh clock, seed, progress and report counts; an in-memory store in use.
struct GameWorld {
    std::unique_ptr<KeyValueStore> store = KeyValueStore::OpenInMemory();
    float frameTime = 1.0f / 60.0f;

    GameWorld() {
        Time::Reset();
        Random::SetSeed(1234);
        game::Base::ResetToDefaults();
        game::AnalyticsRecorder::Clear();
        SceneFade::Reset();
        Store::Use(store.get());
    }
    ~GameWorld() {
        Store::Use(nullptr);
        Time::Reset();
    }
};

// Recorded analytics calls of one service and operation (and event name, when given).
inline int CountCalls(const char* service, const char* call, const char* event = nullptr) {
    int n = 0;
    for (const game::AnalyticsCall& c : game::AnalyticsRecorder::Calls())
        if (c.service == service && c.call == call && (!event || (c.event && *c.event == event))) ++n;
    return n;
}
inline int LevelStarts() { return CountCalls("mobile", "ReportEvent", "Level_start"); }

// The recorded calls from index `from` on, each as its JSON line without seq and time: what a
// test compares against the expected sequence.
inline std::vector<std::string> CallsFrom(std::size_t from) {
    std::vector<std::string> out;
    const auto& calls = game::AnalyticsRecorder::Calls();
    for (std::size_t i = from; i < calls.size(); ++i) {
        game::AnalyticsCall c = calls[i];
        c.seq = 0;
        c.time = 0;
        std::string line = game::AnalyticsRecorder::ToJsonLine(c);
        out.push_back(line.substr(line.find("\"service\"")));
    }
    return out;
}

// A template whose object tree is made by a function.
class CodeTemplate : public TemplateAsset {
public:
    CodeTemplate(std::string name, std::function<SceneObject*(Scene&)> build) : build_(std::move(build)) {
        name_ = std::move(name);
    }
    SceneObject* Build(Scene& scene) const override { return build_(scene); }

private:
    std::function<SceneObject*(Scene&)> build_;
};

inline Template MakeTemplate(std::string name, std::function<SceneObject*(Scene&)> build) {
    return std::make_shared<CodeTemplate>(std::move(name), std::move(build));
}

// Controllers built from JSON text, as the asset files are.
inline std::shared_ptr<const AnimatorController> ParseController(const std::string& json) {
    std::string error;
    auto c = AnimatorController::Parse(json, "test controller", error);
    EXPECT_TRUE(c) << error;
    return c;
}
// The parameters a fighter's body model is driven by.
inline std::shared_ptr<const AnimatorController> FighterController() {
    static auto c = ParseController(R"({
        "parameters": {"isRunning": false, "isBall": false, "isEnemy": false, "die": false,
                       "run": false, "push": false},
        "states": [{"name": "Idle"}, {"name": "Run"}],
        "transitions": [{"from": "Idle", "to": "Run", "conditions": {"isRunning": true}},
                        {"from": "Run", "to": "Idle", "conditions": {"isRunning": false}}]})");
    return c;
}
// A HUD label that rests in "Idle" and pulses in "PingPong".
inline std::shared_ptr<const AnimatorController> LabelController() {
    static auto c = ParseController(R"({
        "states": [{"name": "Idle"}, {"name": "PingPong"}],
        "transitions": [{"from": "PingPong", "to": "Idle", "exitTime": 1.0}]})");
    return c;
}

inline void RunFrame(Scene& scene, float dt) {
    scene.RunFrame(dt);
    scene.EndFrame();
}

}  // namespace gametest
