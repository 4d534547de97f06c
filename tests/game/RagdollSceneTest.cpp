// The demonstration scene of the limp body: W drops the standing figure.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "engine/app/EngineModules.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneManager.h"
#include "engine/input/Input.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsModule.h"
#include "engine/physics/RigidBody.h"
#include "game/GameModule.h"
#include "game/fighters/Ragdoll.h"

namespace {

using namespace engine;

// Runs the scene in two phases: half a second with the bodies kinematic, then three seconds after
// W, comparing the head's height with the one it had standing.
TEST(RagdollScene, WDropsTheFigureLimpWithItsJointsHolding) {
    gametest::GameWorld world;
    Registry& r = Registry::Instance();
    RegisterEngine(r);
    RegisterPhysics(r);
    game::RegisterGame(r);
    std::string error;
    ASSERT_TRUE(SceneManager::LoadNow("Ragdoll", &error)) << error;
    Scene& scene = *SceneManager::Active();
    auto frame = [&] {
        scene.RunFrame(1.0f / 60.0f);
        scene.EndFrame();
    };
    Input::Reset();
    frame();
    auto* ragdoll = scene.FindComponent<game::Ragdoll>();
    ASSERT_NE(ragdoll, nullptr);
    ASSERT_EQ(ragdoll->rb.size(), 7u);
    SceneObject* head = scene.Find("Dummy/Model/Hips/Spine/Head");
    ASSERT_NE(head, nullptr);
    // Taken after the first frame, this height is the reference for both the sway and the fall.
    const float standing = head->GetTransform().Position().y;
    for (int i = 0; i < 30; ++i) frame();
    // Animated, not falling: the idle sway only.
    EXPECT_NEAR(head->GetTransform().Position().y, standing, 0.05f);
    // Kinematic bodies aren't moved by gravity, so the pose is still the animation's.
    for (const auto& body : ragdoll->rb) EXPECT_TRUE(body->IsKinematic());

    Input::BeginFrame();
    Input::InjectKeyDown(Key::W);
    frame();
    // Clears the held W once its frame has run, so the fall goes on without the key.
    Input::Reset();
    for (int i = 0; i < 180; ++i) frame();
    EXPECT_LT(head->GetTransform().Position().y, standing - 0.5f);
    // The joints keep the bones together: the head stays near the spine.
    SceneObject* spine = scene.Find("Dummy/Model/Hips/Spine");
    // A fallen head alone could also mean a detached one; the distance to the spine rules that
    // out.
    EXPECT_LT(Vector3::Distance(head->GetTransform().Position(), spine->GetTransform().Position()), 1.0f);
    std::vector<Joint*> joints;
    scene.FindComponents<Joint>(joints);
    // Six joints are just enough to link the seven bodies into one piece.
    EXPECT_EQ(joints.size(), 6u);
    for (Joint* j : joints) EXPECT_TRUE(j->IsActive()) << j->Name();
    SceneManager::Unload();
}

}  // namespace
