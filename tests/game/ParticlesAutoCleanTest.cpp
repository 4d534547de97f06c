#include "game/world/ParticlesAutoClean.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "GameTestSupport.h"
#include "engine/data/Assets.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"

namespace {

using namespace gametest;
using game::ParticlesAutoClean;

// 1/8 s frames add up exactly, so lifetimes and durations end on known frames.
constexpr float kDt = 0.125f;

// A one-shot system: a burst at the start of a cycle of `duration`, particles living `life`.
void OneShot(ParticleSystem& ps, float duration, float life) {
    ps.looping = false;
    ps.duration = duration;
    ps.rateOverTime = 0;
    ps.bursts = {{0.0f, 8}};
    ps.startLifetime = {life, life};
    ps.startSpeed = {1, 1};
}

struct EffectScene {
    GameWorld world;
    Scene scene{"Effects"};
    Camera* camera = nullptr;

    EffectScene() {
        scene.BeginLoad();
        SceneObject* cam = scene.CreateObject("Main Camera");
        cam->SetTag("MainCamera");
        cam->GetTransform().SetPosition({0, 5, -10});
        camera = cam->AddComponent<Camera>();
        scene.FinishLoad();
    }

    // An effect as a template copy makes it: its systems (root, then an optional child) set up
    // before their OnCreate, the cleaner on the root.
    SceneObject* Effect(Vector3 at, const std::function<void(ParticleSystem&)>& root,
                        const std::function<void(ParticleSystem&)>& child = {}) {
        scene.BeginLoad();
        SceneObject* o = scene.CreateObject("Effect");
        o->GetTransform().SetPosition(at);
        if (root) root(*o->AddComponent<ParticleSystem>());
        if (child)
            child(*scene.CreateObject("Child", &o->GetTransform())->AddComponent<ParticleSystem>());
        o->AddComponent<ParticlesAutoClean>();
        scene.FinishLoad();
        return o;
    }

    // Game seconds until the effect was gone (at the end of a frame); -1 if it outlived `limit`.
    float LifeOf(SceneObject* effect, float limit = 10.0f) {
        Ref<SceneObject> ref(effect);
        auto* clean = effect->GetComponent<ParticlesAutoClean>();
        for (int frame = 1; frame * kDt <= limit; ++frame) {
            scene.RunFrame(kDt);
            // Destroyed at the end of exactly the frame in which it was seen dead.
            const bool seenDead = !clean->isPlayNow;
            scene.EndFrame();
            EXPECT_EQ(ref.IsSet(), !seenDead) << "frame " << frame;
            if (!ref) return static_cast<float>(frame) * kDt;
        }
        return -1.0f;
    }
};

TEST(ParticlesAutoClean, TheEffectGoesInTheFrameItsParticlesHaveDiedOut) {
    struct Case {
        const char* what;
        std::function<void(ParticleSystem&)> root, child;
        float life;  // game seconds until gone, -1 for never
    };
    const Case cases[] = {
        // Dead once the cycle (0.5 s) is over; seen in the next frame's OnFrame.
        {"burst", [](ParticleSystem& p) { OneShot(p, 0.5f, 0.25f); }, {}, 0.625f},
        // Particles outliving the cycle keep it: born in frame 1 at age 0, gone at age 1.0.
        {"long particles", [](ParticleSystem& p) { OneShot(p, 0.25f, 1.0f); }, {}, 1.25f},
        // A child system still alive keeps the whole effect.
        {"live child", [](ParticleSystem& p) { OneShot(p, 0.25f, 0.25f); },
         [](ParticleSystem& p) { OneShot(p, 1.5f, 0.25f); }, 1.625f},
        {"looping", [](ParticleSystem& p) { p.looping = true; }, {}, -1.0f},
        // Finished before its first frame: gone right after it.
        {"never played", [](ParticleSystem& p) { p.playOnAwake = false; }, {}, kDt},
        {"no particle system", {}, {}, kDt},
    };
    for (const Case& c : cases) {
        EffectScene s;
        SceneObject* e = s.Effect({0, 0, 0}, c.root, c.child);
        EXPECT_FLOAT_EQ(s.LifeOf(e, 5.0f), c.life) << c.what;
    }
}

TEST(ParticlesAutoClean, TurnsTowardTheMainCameraOnceAtItsFirstFrame) {
    EffectScene s;
    SceneObject* e = s.Effect({2, 0, 4}, [](ParticleSystem& p) { p.looping = true; });
    auto* clean = e->GetComponent<ParticlesAutoClean>();
    EXPECT_TRUE(clean->isPlayNow);
    RunFrame(s.scene, kDt);
    EXPECT_EQ(clean->SelfParticle.Get(), e->GetComponent<ParticleSystem>());
    const Vector3 want = (Vector3{0, 5, -10} - Vector3{2, 0, 4}).Normalized();
    const Vector3 forward = e->GetTransform().Forward();
    EXPECT_NEAR(Vector3::Dot(forward, want), 1.0f, 1e-5f);
    // A later camera move is not followed.
    s.camera->GetTransform().SetPosition({10, 1, 0});
    RunFrame(s.scene, kDt);
    EXPECT_NEAR(Vector3::Dot(e->GetTransform().Forward(), want), 1.0f, 1e-5f);
}

TEST(ParticlesAutoClean, CensusTellsLiveEffectsFromSpentOnesLeftBehind) {
    EffectScene s;
    s.Effect({0, 0, 0}, [](ParticleSystem& p) { p.looping = true; });
    s.Effect({1, 0, 0}, [](ParticleSystem& p) { OneShot(p, 0.25f, 0.125f); });
    // One whose cleaner is switched off piles up: the census shows it as spent.
    SceneObject* stuck = s.Effect({2, 0, 0}, [](ParticleSystem& p) { OneShot(p, 0.25f, 0.125f); });
    stuck->GetComponent<ParticlesAutoClean>()->SetEnabled(false);
    EXPECT_EQ(ParticlesAutoClean::Count(s.scene).alive, 3);
    for (int i = 0; i < 8; ++i) RunFrame(s.scene, kDt);
    const ParticlesAutoClean::Census c = ParticlesAutoClean::Count(s.scene);
    EXPECT_EQ(c.alive, 1);
    EXPECT_EQ(c.spent, 1);
}

}  // namespace

namespace {

// Every effect template the game ships (a template whose root carries a particle system) also
// carries the cleaner on its root, so no effect the game copies can pile up.
TEST(ParticlesAutoClean, EveryShippedEffectTemplateCarriesIt) {
    const std::filesystem::path dir =
        std::filesystem::path(engine::Assets::DefaultRoot()) / "templates";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int effects = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        const nlohmann::json t = nlohmann::json::parse(in, nullptr, false);
        ASSERT_FALSE(t.is_discarded()) << entry.path();
        bool particles = false, cleaner = false;
        for (const auto& c : t.value("components", nlohmann::json::array())) {
            particles = particles || c.value("type", "") == "ParticleSystem";
            cleaner = cleaner || c.value("type", "") == "ParticlesAutoClean";
        }
        if (!particles) continue;
        ++effects;
        EXPECT_TRUE(cleaner) << entry.path().filename()
                             << " is an effect without ParticlesAutoClean";
    }
    EXPECT_GT(effects, 0) << "the spawn effect at least";
}

}  // namespace
