// The default level as a player meets it: start-up to the first frame (files read, objects made,
// navigation baked, first frame run), and the cost of one frame of the running match with all
// eight fighters, the HUD and the camera.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "HeadlessMatch.h"
#include "engine/anim/AnimatorController.h"
#include "engine/data/SceneLoader.h"
#include "engine/ui/Joystick.h"
#include "game/fighters/PlayerController.h"

using namespace engine;
using bench::Frame;

namespace {

// A process starts with nothing cached: every file is read and parsed again.
void BM_LevelStartupToFirstFrame(benchmark::State& state) {
    bench::UseGame();
    for (auto _ : state) {
        SceneLoader::ClearTemplateCache();
        AnimatorController::ClearCache();
        Time::Reset();
        if (!SceneManager::LoadNow("Level")) state.SkipWithError("the level did not load");
        Frame();
        state.PauseTiming();
        SceneManager::Unload();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LevelStartupToFirstFrame)->Unit(benchmark::kMillisecond);

// Frames of a running match: tapped, spawned, started; the stick held and turned now and then.
void BM_MatchFrame(benchmark::State& state) {
    const char* why = nullptr;
    game::GameController* gc = bench::StartLevel(7, why);
    if (!gc) return state.SkipWithError(why);
    if (gc->players.size() != 8) return state.SkipWithError("the match did not start with 8");
    Joystick* stick = game::PlayerController::player->joy.Get();
    int n = 0;
    for (auto _ : state) {
        if (n % 90 == 0) {
            const float a = 0.7f * static_cast<float>(n / 90);
            stick->SetOverride(true, std::sin(a), std::cos(a));
        }
        ++n;
        Frame();
    }
    state.counters["fighters"] = static_cast<double>(gc->players.size());
    SceneManager::Unload();
}
BENCHMARK(BM_MatchFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
