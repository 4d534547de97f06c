/*
 * Checks which colliders are kept apart, mostly with balls of radius 0.5 over a slab whose top is
 * at y = 0: a ball that collides rests with its centre near 0.5, and one whose pair is filtered
 * out sinks past it. Filters are set per collider pair or per layer pair, before contact or during
 * it, and some are lifted again. The last test applies a layer mask to raycasts instead.
 */
#include <gtest/gtest.h>

#include "PhysicsTestScene.h"

using namespace physics_test;

TEST(PhysicsFilter, IgnoredPairPassesThroughOthersDoNot) {
    PhysicsScene s;
    SceneObject* floor = s.Floor();
    auto* floorCollider = floor->GetComponent<BoxCollider>();
    SceneObject* ghost = s.Ball("Ghost", {-2, 1, 0});
    SceneObject* solid = s.Ball("Solid", {2, 1, 0});
    auto* ghostCollider = ghost->GetComponent<SphereCollider>();
    Physics::IgnoreCollision(ghostCollider, floorCollider);
    EXPECT_TRUE(Physics::GetIgnoreCollision(floorCollider, ghostCollider));
    EXPECT_FALSE(Physics::GetIgnoreCollision(floorCollider, solid->GetComponent<SphereCollider>()));
    s.Step(60);
    // The slab's underside is at -1, so the ghost must have gone right through rather than sunk in
    // a little.
    EXPECT_LT(Pos(ghost).y, -1.0f);
    EXPECT_NEAR(Pos(solid).y, 0.5f, 0.03f);
}

TEST(PhysicsFilter, IgnoringAndUnignoringATouchingPair) {
    PhysicsScene s;
    SceneObject* floor = s.Floor();
    SceneObject* ball = s.Ball("Ball", {0, 0.5f, 0});
    auto* log = ball->AddComponent<ContactLog>();
    auto* a = ball->GetComponent<SphereCollider>();
    auto* b = floor->GetComponent<BoxCollider>();
    s.Step(150);
    ASSERT_TRUE(Body(ball)->IsSleeping());

    // Ignoring a pair already touching drops it at once, asleep or not.
    Physics::IgnoreCollision(a, b);
    log->events.clear();
    // Five steps are enough to sink below 0.45 but leave the ball still inside the slab, which
    // reaches down to y = -1; the second half of the test needs that overlap.
    s.Step(5);
    EXPECT_TRUE(log->events.empty());
    EXPECT_LT(Pos(ball).y, 0.45f);

    // Un-ignoring while they still overlap brings the pair back, as a first contact.
    Physics::IgnoreCollision(a, b, false);
    EXPECT_FALSE(Physics::GetIgnoreCollision(a, b));
    s.Step();
    ASSERT_FALSE(log->events.empty());
    EXPECT_TRUE(log->events.front().first);
    s.Step(100);
    EXPECT_NEAR(Pos(ball).y, 0.5f, 0.05f);
}

TEST(PhysicsFilter, IgnoreEntriesEndWithTheirCollider) {
    PhysicsScene s;
    SceneObject* floor = s.Floor();
    SceneObject* ball = s.Ball("Ball", {0, 3, 0});
    Physics::IgnoreCollision(ball->GetComponent<SphereCollider>(),
                             floor->GetComponent<BoxCollider>());
    s.Step();
    s.scene.Destroy(ball);
    s.Step();
    // The new ball may be given memory the destroyed collider had, so an entry left behind under
    // that address would let it fall through the floor.
    SceneObject* next = s.Ball("Next", {0, 1, 0});
    s.Step(60);
    EXPECT_NEAR(Pos(next).y, 0.5f, 0.03f);
}

TEST(PhysicsFilter, LayerSwitchOffAndBackOn) {
    PhysicsScene s;
    SceneObject* floor = s.Floor();
    floor->SetLayer(9);
    SceneObject* ball = s.Ball("Ball", {0, 0.5f, 0});
    ball->SetLayer(8);
    SceneObject* other = s.Ball("Other", {3, 0.5f, 0});  // layer 0
    s.Step(100);
    EXPECT_NEAR(Pos(ball).y, 0.5f, 0.03f);

    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 9));
    Physics::IgnoreLayerCollision(8, 9);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 8));  // symmetric
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 8));
    s.Step(30);
    EXPECT_LT(Pos(ball).y, 0.0f);            // resting pair dropped
    EXPECT_NEAR(Pos(other).y, 0.5f, 0.03f);  // other layers unaffected

    Physics::IgnoreLayerCollision(8, 9, false);
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 9));
    SceneObject* again = s.Ball("Again", {-3, 1, 0});
    again->SetLayer(8);
    s.Step(60);
    EXPECT_NEAR(Pos(again).y, 0.5f, 0.03f);
}

TEST(PhysicsFilter, ChangingAnObjectsLayerRefilters) {
    PhysicsScene s;
    Physics::IgnoreLayerCollision(3, 4);
    SceneObject* floor = s.Floor();
    floor->SetLayer(4);
    SceneObject* ball = s.Ball("Ball", {0, 0.5f, 0});
    s.Step(50);
    EXPECT_NEAR(Pos(ball).y, 0.5f, 0.03f);
    // Set while the ball rests on the slab, so the new layer has to drop a pair already in
    // contact.
    ball->SetLayer(3);
    s.Step(20);
    EXPECT_LT(Pos(ball).y, 0.0f);
}

TEST(PhysicsFilter, LayerSwitchRefusesBadLayersAndOutlivesItsScene) {
    {
        LogCapture log;
        Physics::ResetLayerCollisions();
        Physics::IgnoreLayerCollision(-1, 3);
        Physics::IgnoreLayerCollision(2, 32);
        EXPECT_EQ(log.Errors().size(), 2u);
        // All 32 bits are still set: the refused call with layer -1 must not have touched layer
        // 3's mask.
        EXPECT_EQ(Physics::LayerCollisionMask(3), 0xffffffffu);
    }
    {
        // Plain scenes are used since PhysicsScene's constructor resets the layer switches, which
        // would wipe the very setting that has to carry over.
        Scene first;
        Physics::IgnoreLayerCollision(8, 9);
    }
    Scene second;
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(8, 9));
    Physics::ResetLayerCollisions();
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 9));
}

TEST(PhysicsFilter, RaycastHonoursTheLayerMask) {
    PhysicsScene s;
    SceneObject* low = s.Floor(0.0f, "Low");
    SceneObject* high = s.Floor(2.0f, "High");
    high->SetLayer(7);
    s.Step();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vector3::Down(), hit));
    EXPECT_EQ(&hit.collider->GetObject(), high);
    EXPECT_NEAR(hit.distance, 8.0f, 1e-4f);
    // The mask has every bit but 7 set, so the ray passes the high slab and goes on to the low
    // one.
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vector3::Down(), hit, 100.0f, ~(1u << 7)));
    EXPECT_EQ(&hit.collider->GetObject(), low);
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, Vector3::Up(), hit));
    // The nearest top is 8 below the start, out of reach of a ray of length 5.
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, Vector3::Down(), hit, 5.0f));
}
