// Cost of unattended play per frame: the autopilot's update (it checks the start control and
// steers the stick every frame; the control's lookup is kept while the scene's layout holds) in a
// scene of n objects, an input script's check when no line is due, and reading a long script.
// Build Release to quote numbers.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/app/Autopilot.h"
#include "engine/app/InputScript.h"
#include "engine/core/Core.h"
#include "engine/ui/Button.h"
#include "engine/ui/Joystick.h"

namespace {

using namespace engine;

// A HUD-like tree of n objects with the stick and a hidden start control at the end: a search
// for the control would walk all of them every frame.
void BM_AutopilotUpdate(benchmark::State& state) {
    Time::Reset();
    Autopilot::ResetHooks();
    Autopilot::SetStartControl("StartButton");
    Autopilot::SetArena({0, 0}, {15, 15});
    Scene scene("Bench");
    SceneObject* canvas = scene.CreateObject("Canvas");
    for (int i = 0; i < state.range(0); ++i)
        scene.CreateObject("Panel" + std::to_string(i), &canvas->GetTransform())->AddComponent<Button>();
    scene.CreateObject("Stick", &canvas->GetTransform())->AddComponent<Joystick>();
    SceneObject* start = scene.CreateObject("StartButton", &canvas->GetTransform());
    start->AddComponent<Button>();
    start->SetActive(false);
    SceneObject* player = scene.CreateObject("Player");
    Autopilot::SetPlayerLocator([player](Vector3& p) {
        p = player->GetTransform().Position();
        return true;
    });
    Autopilot bot(1);
    double t = 0.0;
    for (auto _ : state) {
        t += 1.0 / 60.0;
        // The player drifts so that the bot keeps steering and reaching waypoints.
        player->GetTransform().SetPosition({static_cast<float>(std::sin(t) * 12), 0, static_cast<float>(std::cos(t) * 12)});
        bot.Update(&scene, t);
    }
    state.counters["objects"] = static_cast<double>(scene.ObjectCount());
    Autopilot::ResetHooks();
}
BENCHMARK(BM_AutopilotUpdate)->Arg(10)->Arg(200)->Arg(1000);

void BM_ScriptFireNothingDue(benchmark::State& state) {
    Time::Reset();
    Scene scene("Bench");
    InputScript script;
    std::string error;
    InputScript::Parse("1000000 tap StartButton", script, &error);
    for (auto _ : state) script.Fire(&scene, 1.0);
}
BENCHMARK(BM_ScriptFireNothingDue);

void BM_ScriptParse(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < state.range(0); ++i) {
        const std::string t = std::to_string(i * 0.25);
        text += t + " stick 0.5 -0.5   # steer\n" + t + " tap Canvas/StartScreen/StartButton\n" + t + " key Space\n";
    }
    for (auto _ : state) {
        InputScript script;
        std::string error;
        benchmark::DoNotOptimize(InputScript::Parse(text, script, &error));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 3);
}
BENCHMARK(BM_ScriptParse)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
