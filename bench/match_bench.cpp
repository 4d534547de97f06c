// The default level as a player meets it: start-up to the first frame (files read, objects made,
// navigation baked, first frame run), and the cost of one frame of the running match with all
// eight fighters, the HUD and the camera.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/anim/AnimatorController.h"
#include "engine/app/EngineModules.h"
#include "engine/core/Core.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneLoader.h"
#include "engine/data/SceneManager.h"
#include "engine/store/KeyValueStore.h"
#include "engine/store/Store.h"
#include "engine/ui/Button.h"
#include "engine/ui/Joystick.h"
#include "game/GameModule.h"
#include "game/fighters/PlayerController.h"
#include "game/match/GameController.h"

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct Setup {
    std::unique_ptr<KeyValueStore> store = KeyValueStore::OpenInMemory();
    Setup() {
        Registry& r = Registry::Instance();
        RegisterEngine(r);
        game::RegisterGame(r);
        Store::Use(store.get());
        Log::SetConsole(false);
    }
};

Setup& Once() {
    static Setup s;
    return s;
}

void Frame() {
    Scene* s = SceneManager::Active();
    s->RunFrame(kFrame);
    s->EndFrame();
}

// A process starts with nothing cached: every file is read and parsed again.
void BM_LevelStartupToFirstFrame(benchmark::State& state) {
    Once();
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
    Once();
    Time::Reset();
    Random::SetSeed(7);
    if (!SceneManager::LoadNow("Level")) return state.SkipWithError("the level did not load");
    Frame();
    SceneManager::Active()->Find("Canvas/StartScreen/StartButton")->GetComponent<Button>()->Click();
    game::GameController* gc = game::GameController::gController.Get();
    for (int i = 0; i < 400 && !gc->isStart; ++i) Frame();
    if (!gc->isStart || gc->players.size() != 8) return state.SkipWithError("the match did not start with 8");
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
