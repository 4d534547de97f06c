// The effects showcase as it ships: every press of Fire1 makes one of its effects at one of its
// points and names it, and every effect it makes is gone once its particles have played out.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "engine/app/EngineModules.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneManager.h"
#include "engine/input/Input.h"
#include "engine/ui/Text.h"
#include "game/GameModule.h"
#include "game/world/InstanceVFX.h"
#include "game/world/ParticlesAutoClean.h"

namespace {

using namespace engine;
using game::InstanceVFX;
using game::ParticlesAutoClean;

TEST(EffectsScene, EachPressMakesANamedEffectThatCleansItselfUp) {
    gametest::GameWorld world;
    RegisterEngine(Registry::Instance());
    game::RegisterGame(Registry::Instance());
    std::string error;
    // Loading makes the scene the active one, so the reference is taken afterwards; it holds until
    // Unload at the end.
    ASSERT_TRUE(SceneManager::LoadNow("Effects", &error)) << error;
    Scene& scene = *SceneManager::Active();
    InstanceVFX* spawner = scene.FindComponent<InstanceVFX>();
    ASSERT_NE(spawner, nullptr);
    ASSERT_GE(spawner->Effects.size(), 3u);
    ASSERT_GE(spawner->InstanceTransform.size(), 3u);
    std::set<std::string> names;
    // The label must show the name of a template in this set. Names are compared rather than
    // indexes, because the pick is random.
    for (const Template& t : spawner->Effects) names.insert(t->Name());

    auto frame = [&](bool press) {
        Input::BeginFrame();
        if (press) Input::InjectKeyTap(Key::LeftCtrl);
        scene.RunFrame(1.0f / 60.0f);
        scene.EndFrame();
    };
    // One frame without a press comes first, to show that the label stays empty until an effect is
    // asked for.
    frame(false);
    EXPECT_EQ(spawner->targetText->GetText(), "");
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        frame(true);
        const std::string shown = spawner->targetText->GetText();
        EXPECT_TRUE(names.count(shown)) << shown;
        seen.insert(shown);
        // Five idle frames separate the presses, so 20 presses take 20 * 6 = 120 frames, or 2 s.
        for (int k = 0; k < 5; ++k) frame(false);
    }
    EXPECT_GT(seen.size(), 1u) << "the pick is random";
    // Some effects must still be playing here, or the zero counts below would prove nothing.
    EXPECT_GT(ParticlesAutoClean::Count(scene).alive, 0);
    // 300 frames give the last effect 5 s to play out and be removed. An effect that lasts longer
    // fails the check.
    for (int i = 0; i < 5 * 60; ++i) frame(false);
    const ParticlesAutoClean::Census after = ParticlesAutoClean::Count(scene);
    EXPECT_EQ(after.alive, 0);
    EXPECT_EQ(after.spent, 0);
    SceneManager::Unload();
    Input::Reset();
}

}  // namespace
