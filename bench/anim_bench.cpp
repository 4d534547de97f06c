// What a fight's fighters and effects cost every frame outside physics: their skeletons posed by
// the game's own Fighter controller (idle, running and blending between them), and trails and
// bursts of particles simulated with their motion and without it (as a headless run that draws
// nothing does). Build Release to quote numbers; compare instructions (callgrind) where the
// machine is shared.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Core.h"
#include "engine/data/Assets.h"
#include "engine/data/Registry.h"
#include "engine/render/ParticleSystem.h"

namespace {

using namespace engine;

// Takes the throw clip's release event, as the fighters' AnimatorEventsController does.
struct Releases : Component {
    int count = 0;
    void Attack() { ++count; }
};

void RegisterReleases() {
    static bool done = false;
    if (done) return;
    done = true;
    Registry::Instance().Component<Releases>("BenchReleases").Method("Attack", &Releases::Attack);
}

// A fighter's body model: the bones the Fighter clips animate, with the limbs' meshes, a hand and
// a held ball with its trail below them, as the level's fighters carry them.
SceneObject* MakeFighter(Scene& scene, int index) {
    SceneObject* fighter = scene.CreateObject("Fighter");
    fighter->GetTransform().SetPosition({static_cast<float>(index) * 2.0f, 0.0f, 0.0f});
    SceneObject* model = scene.CreateObject("Model", &fighter->GetTransform());
    auto child = [&](SceneObject* parent, const char* name, Vector3 at) {
        SceneObject* o = scene.CreateObject(name, &parent->GetTransform());
        o->GetTransform().SetLocalPosition(at);
        return o;
    };
    SceneObject* hips = child(model, "Hips", {0, 1, 0});
    SceneObject* spine = child(hips, "Spine", {0, 0.3f, 0});
    for (const char* leg : {"LegL", "LegR"}) child(child(hips, leg, {0.2f, -0.1f, 0}), "Mesh", {0, -0.4f, 0});
    child(spine, "Head", {0, 0.5f, 0});
    child(spine, "ArmL", {-0.3f, 0.3f, 0});
    SceneObject* arm = child(spine, "ArmR", {0.3f, 0.3f, 0});
    child(arm, "Mesh", {0, -0.3f, 0});
    SceneObject* hand = child(arm, "Hand", {0, -0.6f, 0});
    SceneObject* ball = child(hand, "Ball", {0, 0, 0.1f});
    ball->AddComponent<ParticleSystem>()->rateOverTime = 60.0f;
    model->AddComponent<Releases>();
    model->AddComponent<Animator>()->controller = "Fighter";
    return model;
}

struct Fight {
    Scene scene;
    std::vector<Animator*> animators;
    explicit Fight(int fighters) {
        Time::Reset();
        Assets::SetRoot(std::string(BALLARENA_SOURCE_DIR) + "/assets");
        RegisterReleases();
        scene.BeginLoad();
        for (int i = 0; i < fighters; ++i)
            animators.push_back(MakeFighter(scene, i)->GetComponent<Animator>());
        scene.FinishLoad();
        for (int i = 0; i < 30; ++i) Frame();
    }
    void Frame() {
        scene.RunFrame(1.0f / 60.0f);
        scene.EndFrame();
    }
};

// Eight fighters, half running; every 20 frames one starts or stops, and every 45 one throws, so
// blends come and go.
void BM_FighterSkeletons(benchmark::State& state) {
    Fight fight(8);
    ParticleSystem::SetMotionSimulated(true);
    for (std::size_t i = 0; i < fight.animators.size(); i += 2) fight.animators[i]->SetBool("isRunning", true);
    int frame = 0;
    for (auto _ : state) {
        if (++frame % 20 == 0) {
            Animator* a = fight.animators[static_cast<std::size_t>(frame / 20) % fight.animators.size()];
            a->SetBool("isRunning", !a->GetBool("isRunning"));
        }
        if (frame % 45 == 0) {
            Animator* a = fight.animators[static_cast<std::size_t>(frame / 45) % fight.animators.size()];
            a->SetBool("isBall", !a->GetBool("isBall"));
        }
        fight.Frame();
    }
    state.SetItemsProcessed(state.iterations() * 8);
    // The fighters really play: how many ended the run in Run, and one spine's turn in degrees.
    int running = 0;
    for (Animator* a : fight.animators) running += a->IsPlaying("Run");
    state.counters["running"] = running;
    state.counters["controller"] = fight.animators[0]->Controller() != nullptr;
    const Transform* spine = fight.animators[0]->GetTransform().Find("Hips/Spine");
    state.counters["spineDeg"] = spine ? Quaternion::Angle(spine->LocalRotation(), Quaternion::Identity()) : -1.0f;
}
BENCHMARK(BM_FighterSkeletons)->Unit(benchmark::kMicrosecond);

// Sixty trails of 60 particles a second living 0.5 s, with motion (arg 1) and without (arg 0).
void BM_ParticleTrails(benchmark::State& state) {
    Time::Reset();
    Scene scene;
    scene.BeginLoad();
    for (int i = 0; i < 60; ++i) {
        SceneObject* o = scene.CreateObject("Trail");
        o->GetTransform().SetPosition({static_cast<float>(i), 1.0f, 0.0f});
        auto* ps = o->AddComponent<ParticleSystem>();
        ps->rateOverTime = 60.0f;
        ps->startLifetime = {0.3f, 0.7f};
        ps->gravityModifier = 0.2f;
    }
    scene.FinishLoad();
    ParticleSystem::SetMotionSimulated(state.range(0) != 0);
    for (int i = 0; i < 60; ++i) {
        scene.RunFrame(1.0f / 60.0f);
        scene.EndFrame();
    }
    for (auto _ : state) {
        scene.RunFrame(1.0f / 60.0f);
        scene.EndFrame();
    }
    ParticleSystem::SetMotionSimulated(true);
}
BENCHMARK(BM_ParticleTrails)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
