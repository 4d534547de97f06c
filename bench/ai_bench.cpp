// The bots: what one opponent's decision costs per physics step, with and without a path query,
// and a whole physics step of the crowd arena with 256 of them hunting.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "HeadlessMatch.h"
#include "game/fighters/Enemy.h"
#include "game/fighters/MovingControl.h"

using namespace engine;
using bench::Frame;

namespace {

constexpr float kStep = 0.02f;

// The crowd arena loaded and hunting for a few seconds; its bots in roster order.
bool LoadCrowd(std::vector<game::Enemy*>& bots) {
    bench::UseGame();
    Time::Reset();
    Random::SetSeed(11);
    if (!SceneManager::LoadNow("Crowd")) return false;
    for (int i = 0; i < 150; ++i) Frame(kStep);
    bots.clear();
    for (const auto& f : game::GameController::gController->players)
        if (auto* e = f ? f->GetComponent<game::Enemy>() : nullptr) bots.push_back(e);
    return !bots.empty();
}

// The default level, tapped and started: seven bots in a roster of eight.
bool LoadLevel(std::vector<game::Enemy*>& bots) {
    const char* why = nullptr;
    game::GameController* gc = bench::StartLevel(11, why);
    if (!gc) return false;
    for (int i = 0; i < 120; ++i) Frame();
    bots.clear();
    for (const auto& f : gc->players)
        if (auto* e = f ? f->GetComponent<game::Enemy>() : nullptr) bots.push_back(e);
    return gc->isStart && !bots.empty();
}

// One decision of every bot in turn, without the physics engine's step: route following, the
// attack decision over the whole roster, the crowding test and the clock. The clock is held
// below the re-plan and nobody may attack or wander, so no path query runs.
void BM_EnemyStepWithoutPathQuery(benchmark::State& state) {
    std::vector<game::Enemy*> bots;
    const bool loaded = state.range(0) == 0 ? LoadLevel(bots) : LoadCrowd(bots);
    if (!loaded) return state.SkipWithError("the scene did not load");
    for (game::Enemy* e : bots) {
        e->minDist = 0.0f;
        e->state = game::Enemy::State::moving;
        e->points.assign(1, {0, 0, 0});
    }
    Time::SetStepDelta(kStep);
    std::size_t i = 0;
    for (auto _ : state) {
        game::Enemy* e = bots[i];
        i = (i + 1) % bots.size();
        e->timer = 0.0f;
        // A corner that the bot never reaches, since nothing moves it here.
        if (e->points.empty()) e->points.assign(1, {0, 0, 0});
        e->Moving();
    }
    state.counters["roster"] =
        static_cast<double>(game::GameController::gController->players.size());
    SceneManager::Unload();
}
// 0: the default level, 1: the crowd arena.
BENCHMARK(BM_EnemyStepWithoutPathQuery)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// A re-plan toward a fighter across the arena: two nearest-point queries and a path.
void BM_EnemyReplan(benchmark::State& state) {
    std::vector<game::Enemy*> bots;
    const bool loaded = state.range(0) == 0 ? LoadLevel(bots) : LoadCrowd(bots);
    if (!loaded) return state.SkipWithError("the scene did not load");
    std::size_t i = 0;
    std::size_t corners = 0, plans = 0;
    for (auto _ : state) {
        game::Enemy* e = bots[i];
        game::Enemy* other = bots[(i + bots.size() / 2) % bots.size()];
        i = (i + 1) % bots.size();
        e->ToGoMoving(other->GetTransform().Position());
        corners += e->points.size();
        ++plans;
    }
    state.counters["corners"] = static_cast<double>(corners) / static_cast<double>(plans);
    SceneManager::Unload();
}
BENCHMARK(BM_EnemyReplan)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A frame of one physics step of the crowd arena: every bot's decision, the physics engine's
// step and contacts for 256 bodies, and the frame's own work (no drawing, headless).
void BM_CrowdPhysicsStep(benchmark::State& state) {
    std::vector<game::Enemy*> bots;
    if (!LoadCrowd(bots)) return state.SkipWithError("the crowd did not load");
    for (auto _ : state) Frame(kStep);
    state.counters["opponents"] =
        static_cast<double>(game::GameController::gController->players.size());
    SceneManager::Unload();
}
BENCHMARK(BM_CrowdPhysicsStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
