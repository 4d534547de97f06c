// The fight: frames of the default level while all eight fighters aim and throw, with balls in
// flight and limp bodies on the floor; the aiming step of one fighter (search, arc nodes, 15
// samples, the preview); and the spline rebuild that the arc pays each frame on top.

#include <benchmark/benchmark.h>

#include <memory>

#include "HeadlessMatch.h"
#include "engine/anim/Animator.h"
#include "game/fighters/MovingControl.h"
#include "game/spline/Kq_Spline.h"

using namespace engine;
using bench::Frame;

namespace {

// The level started with eight fighters, all aiming (radius 40), nobody dying of the hits.
game::GameController* StartFight(benchmark::State& state) {
    const char* why = nullptr;
    game::GameController* gc = bench::StartLevel(11, why);
    if (!gc) return state.SkipWithError(why), nullptr;
    if (gc->players.size() != 8) return state.SkipWithError("no match of 8"), nullptr;
    for (const auto& f : gc->players) {
        f->typeAttack = true;
        f->distRad = f->maxDistRad = 40.0f;
        f->hp = 1000000;
    }
    return gc;
}

// Opponents throw whenever their hand is full (what their AI's throw routine does), and every
// two seconds a stand-in opponent is made and killed at the edge, so limp bodies lie about.
void BM_FightingMatchFrame(benchmark::State& state) {
    game::GameController* gc = StartFight(state);
    if (!gc) return;
    int n = 0, inFlight = 0, limp = 0;
    auto step = [&] {
        for (const auto& f : gc->players)
            if (f->isEnemy && f->ball && f->_animator) f->_animator->SetBool("isBall", true);
        if (n % 120 == 0) {
            SceneObject* extra = SceneManager::Active()->Instantiate(
                gc->enemy, {-13.0f + static_cast<float>(n % 1200) / 50.0f, 0.0f, 13.0f}, Quaternion::Identity());
            if (auto* mc = extra ? extra->GetComponent<game::MovingControl>() : nullptr) {
                mc->hp = 1;
                mc->DellHp(nullptr);
            }
        }
        ++n;
        Frame();
    };
    for (int i = 0; i < 300; ++i) step();  // balls in the air and bodies on the floor first
    for (auto _ : state) step();
    for (SceneObject* root : SceneManager::Active()->Roots()) {
        if (root->Name() == "Ball") ++inFlight;
        if (root->Name() == "Model") ++limp;
    }
    state.counters["fighters"] = static_cast<double>(gc->players.size());
    state.counters["ballsThrown"] = gc->combat.thrownStraight + gc->combat.thrownAimed;
    state.counters["ballsAtEnd"] = inFlight;
    state.counters["limpBodiesAtEnd"] = limp;
    SceneManager::Unload();
}
BENCHMARK(BM_FightingMatchFrame)->Unit(benchmark::kMicrosecond);

// One aiming fighter's per-frame step (the hand check, search over the roster, the arc's middle
// node, 15 samples, line and arrow), without the rest of the frame.
void BM_AimStep(benchmark::State& state) {
    game::GameController* gc = StartFight(state);
    if (!gc) return;
    game::MovingControl* aimer = gc->players[0].Get();
    for (auto _ : state) {
        aimer->OnFrame();
        benchmark::DoNotOptimize(aimer->points2.data());
    }
    state.counters["target"] = aimer->target ? 1 : 0;
    SceneManager::Unload();
}
BENCHMARK(BM_AimStep)->Unit(benchmark::kMicrosecond);

// The arc's own rebuild, which runs every frame on every fighter while its debug option is on.
void BM_ArcRebuild(benchmark::State& state) {
    game::GameController* gc = StartFight(state);
    if (!gc) return;
    game::Kq_Spline* arc = gc->players[0]->curve.Get();
    if (!arc) return state.SkipWithError("no arc");
    for (auto _ : state) {
        arc->OnFrame();
        benchmark::DoNotOptimize(arc->Length());
    }
    SceneManager::Unload();
}
BENCHMARK(BM_ArcRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
