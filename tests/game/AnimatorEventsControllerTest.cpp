/*
 * Drives a fighter's body model through its two turning points: the throw clip's event that
 * releases the held ball, and the death that turns animated bones limp. ThrowController supplies a
 * controller with that one event, and AddBones hangs an active and an inactive bone under the
 * model. The tests add bones and steering before the first frame, because the start code that runs
 * in it decides what becomes kinematic and who counts as the player. The Ragdoll test reuses the
 * same bones but triggers the change with a key press.
 */
#include "game/fighters/AnimatorEventsController.h"

#include <gtest/gtest.h>

#include <string>

#include "CombatFixture.h"
#include "engine/input/Input.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/data/Registry.h"
#include "game/GameModule.h"
#include "game/fighters/Ragdoll.h"

namespace {

using namespace gametest;
using game::Ragdoll;

// A throw clip whose event releases the ball a tenth into it.
std::shared_ptr<const AnimatorController> ThrowController() {
    game::RegisterGame(Registry::Instance());  // the event names a registered method
    // Static, so the JSON is parsed at the first call and later calls share the controller.
    // Setting isBall moves Idle to Throw, and the state returns to Idle once the clip has run out.
    static auto c = ParseController(R"({
        "parameters": {"isRunning": false, "isBall": false},
        "states": [{"name": "Idle"}, {"name": "Throw", "clip": "Throw"}],
        "transitions": [{"from": "Idle", "to": "Throw", "conditions": {"isBall": true}},
                        {"from": "Throw", "to": "Idle", "exitTime": 1}],
        "clips": {"Throw": {"length": 0.3, "curves": [], "events": [{"time": 0.1, "method": "Attack"}]}}})");
    return c;
}

// Two bones under the body model: an active one and one that is inactive at start.
struct Bones {
    RigidBody* active = nullptr;
    Collider* activeCollider = nullptr;
    RigidBody* inactive = nullptr;
    Collider* inactiveCollider = nullptr;
};

Bones AddBones(Scene& scene, SceneObject& model) {
    Bones b;
    SceneObject* hips = scene.CreateObject("Hips", &model.GetTransform());
    hips->SetLayer(Ball::kLimpBodyLayer);
    b.active = hips->AddComponent<RigidBody>();
    // Without gravity a bone that has gone limp does not start falling, so a velocity measured
    // later comes from a push.
    b.active->useGravity = false;
    b.activeCollider = hips->AddComponent<BoxCollider>();
    SceneObject* arm = scene.CreateObject("Arm", &hips->GetTransform());
    // Deactivated before its components are added, so the body and collider are created on an
    // inactive object and the start code finds them that way.
    arm->SetActive(false);
    arm->SetLayer(Ball::kLimpBodyLayer);
    b.inactive = arm->AddComponent<RigidBody>();
    b.inactive->useGravity = false;
    b.inactiveCollider = arm->AddComponent<BoxCollider>();
    return b;
}

TEST(AnimatorEventsController, TheThrowClipsReleaseEventThrowsTheBallOfAnyFighter) {
    Arena a;
    FighterRig f = AddFighter(a.scene(), "Opponent", {.at = {0, 0, 0}});
    f.anim->SetController(ThrowController());
    Ball* b = a.ReadyBall(*f.mc);
    ASSERT_NE(b, nullptr);
    // What an opponent's throw routine does: the animation takes it from there.
    f.anim->SetBool("isBall", true);
    // Stops at the first frame that finds the hand empty; 30 frames are the upper bound in case
    // the event does not fire.
    for (int i = 0; i < 30 && f.mc->ball; ++i) a.Frame();
    EXPECT_FALSE(f.mc->ball);
    // The release has to unparent the ball, or it would keep following the hand.
    EXPECT_EQ(b->GetTransform().Parent(), nullptr);
    EXPECT_EQ(a.stats().thrownStraight, 1);
    // The event with nothing in the hand does nothing.
    f.model->GetComponent<AnimatorEventsController>()->Attack();
    EXPECT_EQ(a.stats().thrownStraight, 1);
}

TEST(AnimatorEventsController, AtStartTheBonesAreAnimatedAndAtDeathTheyGoLimp) {
    for (bool player : {false, true}) {
        SCOPED_TRACE(player ? "player" : "opponent");
        Arena a;
        FighterRig f = AddFighter(a.scene(), "Fighter", {.at = {0, 0, 0}, .hp = 1});
        Bones bones = AddBones(a.scene(), *f.model);
        // Added before the first frame, since isPlayer is checked right after it and must match.
        if (player) f.object->AddComponent<PlayerController>();
        a.Frame();
        auto* events = f.model->GetComponent<AnimatorEventsController>();
        EXPECT_EQ(events->mc.Get(), f.mc);
        EXPECT_EQ(events->isPlayer, player);
        EXPECT_TRUE(bones.active->IsKinematic());
        EXPECT_FALSE(bones.activeCollider->Enabled());
        // The inactive bone is left as the data has it.
        EXPECT_TRUE(bones.inactiveCollider->Enabled());

        // The raw pointer cannot tell whether the object still exists; the Ref turns false once it
        // is destroyed, which the checks below rely on.
        const Ref<SceneObject> model = f.model;
        // The fighter was built with hp 1, so losing one point is its death.
        f.mc->DellHp(nullptr);
        a.Frame();  // the destruction takes effect at the end of the frame
        ASSERT_TRUE(model);
        // The model is detached from the fighter's root, so the root's destruction does not take
        // the limp body with it.
        EXPECT_EQ(model->GetTransform().Parent(), nullptr);
        EXPECT_FALSE(bones.active->IsKinematic());
        EXPECT_TRUE(bones.activeCollider->Enabled());
        EXPECT_FALSE(bones.inactive->IsKinematic());
        EXPECT_TRUE(bones.inactiveCollider->Enabled());
        EXPECT_FALSE(f.anim->Enabled());
        a.Frames(110);  // about 1.8 s
        EXPECT_TRUE(model);
        // Together with the 110 frames this makes 125, about 2.1 s, so an opponent's body
        // disappears between 1.8 and 2.1 s after death while the player's stays.
        a.Frames(15);
        EXPECT_EQ(static_cast<bool>(model), player);
    }
}

TEST(AnimatorEventsController, ABlockSwitchesBallsOffLimpBodiesButNotOffLivingFighters) {
    Arena a;
    FighterRig f = AddFighter(a.scene(), "Fighter", {.at = {0, 0, 0}});
    Bones bones = AddBones(a.scene(), *f.model);
    a.Frame();
    // Sets by hand the layer switch that a blocked ball makes. It concerns one pair of layers, so
    // balls still meet the layer of a living fighter.
    Physics::IgnoreLayerCollision(Ball::kBallLayer, Ball::kLimpBodyLayer, true);
    SceneObject* ball = a.scene().Instantiate(a.m->gc->ball, {0, 1, 0}, Quaternion::Identity());
    EXPECT_EQ(ball->Layer(), Ball::kBallLayer);
    EXPECT_EQ(bones.active->GetObject().Layer(), Ball::kLimpBodyLayer);
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(ball->Layer(), f.object->Layer()));
}

// A fighter standing for the demonstration: steering, a sprite, the body model with Ragdoll.
TEST(Ragdoll, WMakesTheBodyLimpPushesABoneAndTakesTheSteeringAway) {
    Arena a;
    a.m->gc->mods.modForceBody = 3.0f;
    SceneObject* root = a.scene().CreateObject("Dummy");
    auto* rootBody = root->AddComponent<RigidBody>();
    rootBody->useGravity = false;
    auto* rootCollider = root->AddComponent<CapsuleCollider>();
    auto* steering = root->AddComponent<PlayerController>();
    SceneObject* ring = a.scene().CreateObject("Ring", &root->GetTransform());
    auto* sprite = ring->AddComponent<SpriteRenderer>();
    SceneObject* model = a.scene().CreateObject("Model", &root->GetTransform());
    auto* anim = model->AddComponent<Animator>();
    anim->SetController(FighterController());
    Bones bones = AddBones(a.scene(), *model);
    auto* ragdoll = model->AddComponent<Ragdoll>();
    Input::Reset();
    a.Frame();
    ASSERT_EQ(ragdoll->rb.size(), 1u);  // active bones only
    EXPECT_TRUE(bones.active->IsKinematic());
    EXPECT_FALSE(bones.activeCollider->Enabled());
    // The key press destroys the root body and the steering, so both are watched through Refs; the
    // raw pointers must not be used after that.
    const Ref<RigidBody> rootRef = rootBody;
    const Ref<PlayerController> steeringRef = steering;

    // Opens a new input frame before the key goes down, so that the scene frame below sees W as
    // newly pressed.
    Input::BeginFrame();
    Input::InjectKeyDown(Key::W);
    a.Frame();
    Input::BeginFrame();
    // Input is shared by the whole process; clearing it keeps W from staying down for later tests.
    Input::Reset();
    EXPECT_FALSE(rootRef);
    EXPECT_FALSE(steeringRef);
    // The collider, like the animator and the sprite below, is switched off and not destroyed, so
    // its raw pointer can still be read.
    EXPECT_FALSE(rootCollider->Enabled());
    EXPECT_FALSE(bones.active->IsKinematic());
    EXPECT_TRUE(bones.activeCollider->Enabled());
    EXPECT_GT(bones.active->Velocity().Magnitude(), 0.1f);  // the push
    EXPECT_FALSE(anim->Enabled());
    EXPECT_FALSE(sprite->Enabled());
}

}  // namespace
