// The rewards of a level in the shipped level: placing the eight health bars of a full match, a
// match frame while a burst of nine coins collects itself, the reload through the end screen's
// fade (the level started again), and the memory of many reloads.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "HeadlessMatch.h"
#include "engine/data/SceneLoader.h"
#include "game/fighters/MovingControl.h"
#include "game/platform/AnalyticsRecorder.h"
#include "game/ui/EndScreenController.h"
#include "game/ui/Health.h"
#include "game/ui/HealthController.h"
#include "game/world/CoinController.h"

using namespace engine;

namespace {

// Frames as the app runs them: the end screen's fade and the reload it asks for are part of them.
void Frame() { bench::AppFrame(); }

bool StartedMatch(benchmark::State& state) {
    SceneFade::Reset();
    const char* why = nullptr;
    if (!bench::StartLevel(7, why, &Frame)) return state.SkipWithError(why), false;
    return true;
}

// The after-frame step of every bar of an eight-fighter match: project, place, scale.
void BM_PlaceEightBars(benchmark::State& state) {
    if (!StartedMatch(state)) return;
    std::vector<game::Health*> bars;
    for (const auto& f : game::GameController::gController->players)
        if (auto* hc = f->GetComponent<game::HealthController>())
            if (hc->_health) bars.push_back(hc->_health.Get());
    if (bars.size() != 8) return state.SkipWithError("expected eight bars");
    for (auto _ : state)
        for (game::Health* bar : bars) bar->OnAfterFrame();
    state.counters["bars"] = static_cast<double>(bars.size());
    SceneManager::Unload();
}
BENCHMARK(BM_PlaceEightBars)->Unit(benchmark::kMicrosecond);

// Frames of the running match, without coins (arg 0) or with nine coins collecting themselves
// (arg 1): a burst is dropped every 80 frames, so every frame has nine coins waiting, spinning
// or rising. The difference is what a burst costs per frame.
void BM_MatchFrameWithCoinBurst(benchmark::State& state) {
    if (!StartedMatch(state)) return;
    TemplateResult coin = SceneLoader::LoadTemplate("Coin");
    if (!coin) return state.SkipWithError("no coin template");
    const bool coins = state.range(0) != 0;
    int n = 0;
    for (auto _ : state) {
        if (coins && n % 80 == 0)
            for (int i = 0; i < 9; ++i)
                SceneManager::Active()->Instantiate(
                    coin.asset, Vector3{0.3f * static_cast<float>(i), 1.0f, 4.0f},
                    Quaternion::Identity());
        ++n;
        Frame();
    }
    state.counters["coinsCounted"] = static_cast<double>(game::GameController::gController->coins);
    SceneManager::Unload();
}
BENCHMARK(BM_MatchFrameWithCoinBurst)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The end screen's button to the first frame of the new match: the fade-out frames are left out,
// the frame that reloads the level (files cached, as on a second load of a process) is timed.
void BM_ReloadThroughFade(benchmark::State& state) {
    if (!StartedMatch(state)) return;
    for (auto _ : state) {
        state.PauseTiming();
        auto* end = game::GameController::gController->GetScene()
                        .Find("Canvas/EndScreen")
                        ->GetComponent<game::EndScreenController>();
        end->NextButton();
        // Up to the frame before the one that covers the screen (a thirtieth of the cover per frame).
        while (SceneFade::Phase() == FadePhase::Out && SceneFade::Amount() < 0.95f) Frame();
        if (SceneFade::Phase() != FadePhase::Out) return state.SkipWithError("covered too early");
        state.ResumeTiming();
        while (SceneFade::Phase() != FadePhase::In) Frame();  // the covering frame, with the load
        Frame();                                              // the new level's first frame
        state.PauseTiming();
        while (SceneFade::Active()) Frame();
        game::AnalyticsRecorder::Clear();
        state.ResumeTiming();
    }
    SceneManager::Unload();
}
BENCHMARK(BM_ReloadThroughFade)->Unit(benchmark::kMillisecond)->Iterations(20);

long StatusKb(const char* key) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    const std::size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0) kb = std::atol(line + n + 1);
    std::fclose(f);
    return kb;
}

// A hundred reloads through the fade: resident memory after the 2nd and after the 100th.
void BM_HundredReloads(benchmark::State& state) {
    for (auto _ : state) {
        if (!StartedMatch(state)) return;
        long rss2 = 0, rss100 = 0;
        for (int k = 1; k <= 100; ++k) {
            auto* end = SceneManager::Active()
                            ->Find("Canvas/EndScreen")
                            ->GetComponent<game::EndScreenController>();
            end->NextButton();
            while (SceneFade::Phase() != FadePhase::In) Frame();
            while (SceneFade::Active()) Frame();
            if (k == 2) rss2 = StatusKb("VmRSS:");
            if (k == 100) rss100 = StatusKb("VmRSS:");
        }
        state.counters["rss2_kB"] = static_cast<double>(rss2);
        state.counters["rss100_kB"] = static_cast<double>(rss100);
        state.counters["ratio"] =
            rss2 > 0 ? static_cast<double>(rss100) / static_cast<double>(rss2) : 0.0;
        state.counters["peak_kB"] = static_cast<double>(StatusKb("VmHWM:"));
        SceneManager::Unload();
    }
}
BENCHMARK(BM_HundredReloads)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
