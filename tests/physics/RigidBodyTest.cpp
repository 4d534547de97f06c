/*
 * Drives bodies through fixed physics steps and checks their motion against hand-worked numbers:
 * rest heights, free fall, drag, and the effect of forces and torques. Each test builds a fresh
 * PhysicsScene, and the table-driven ones build one per case, so no velocity or contact carries
 * over. Control goes from a change on the RigidBody or on its object's transform, through Step(),
 * to a reading of position or velocity; a few readings come before the step on purpose, to tell
 * immediate effects from deferred ones. The expected numbers rest on a step of 0.02 s and gravity
 * of -9.81, so changing either means working them out again.
 */
#include <gtest/gtest.h>

#include "PhysicsTestScene.h"

using namespace physics_test;

TEST(RigidBody, ComesToRestOnTheFloor) {
    struct Case {
        const char* name;
        ColliderShape shape;
        float restY;  // centre height at rest on a floor at y = 0
    };
    const Case cases[] = {
        {"box", ColliderShape::Box, 0.5f},
        {"sphere", ColliderShape::Sphere, 0.5f},
        {"capsule", ColliderShape::Capsule, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsScene s;
        s.Floor();
        SceneObject* o = s.scene.CreateObject(c.name);
        // The shapes start clear of the floor: the box and sphere drop 2.5 m, the capsule 2 m. A
        // 2.5 m fall takes about 0.7 s, so the 200 steps (4 s) below leave over three seconds for
        // settling.
        o->GetTransform().SetPosition({0, 3, 0});
        if (c.shape == ColliderShape::Box) o->AddComponent<BoxCollider>();
        if (c.shape == ColliderShape::Sphere) o->AddComponent<SphereCollider>();
        if (c.shape == ColliderShape::Capsule)
            o->AddComponent<CapsuleCollider>();  // radius 0.5, height 2
        auto* rb = o->AddComponent<RigidBody>();
        rb->SetConstraints(FreezeRotation);  // the capsule stays upright
        s.Step(200);
        EXPECT_NEAR(Pos(o).y, c.restY, 0.03f);
        EXPECT_NEAR(Pos(o).x, 0.0f, 1e-3f);
        EXPECT_LT(rb->Speed(), 0.05f);
        // Being slow is not yet being asleep, so the body gets 3 s more. The height is checked
        // again afterwards, because falling asleep must not leave it sunk or lifted.
        s.Step(150);
        EXPECT_TRUE(rb->IsSleeping());
        EXPECT_NEAR(Pos(o).y, c.restY, 0.03f);
    }
}

TEST(RigidBody, FallsLikeAFreeBodyUnderGravity) {
    PhysicsScene s;
    // There is no floor here, so gravity alone shapes the motion and the closed formula below
    // applies.
    SceneObject* o = s.Ball("B", {0, 100, 0});
    s.Step(50);  // one second
    // Semi-implicit Euler: v = g t exactly, y a step's worth below the continuous value.
    EXPECT_NEAR(Body(o)->Velocity().y, -9.81f, 1e-3f);
    // The speed after step n is n g dt, so that step moves the body n g dt^2. Summing n from 1 to
    // 50 gives 1275, a drop of 9.81 * 0.0004 * 1275 = 5.003 m and a height of 94.997. The
    // continuous formula would give 95.095, far outside the tolerance.
    float expected = 100.0f - 9.81f * 0.02f * 0.02f * (50.0f * 51.0f / 2.0f);
    EXPECT_NEAR(Pos(o).y, expected, 1e-3f);
}

TEST(RigidBody, KinematicFollowsItsObjectAndSwitchesBack) {
    PhysicsScene s;
    s.Floor();
    SceneObject* o = s.Box("K", {0, 3, 0});
    RigidBody* rb = Body(o);
    rb->SetKinematic(true);
    // Under gravity these 30 steps would lower the body by about 1.8 m.
    s.Step(30);
    EXPECT_FLOAT_EQ(Pos(o).y, 3.0f);  // no gravity on a kinematic body

    // Moved by its object: the body goes along and gets the velocity of that motion.
    o->GetTransform().SetPosition({1, 3, 0});
    s.Step();
    EXPECT_NEAR(rb->Position().x, 1.0f, 1e-5f);
    // A kinematic body's velocity is worked out from how far its object moved in the step: 1 m in
    // 0.02 s is 50 m/s.
    EXPECT_NEAR(rb->Velocity().x, 1.0f / 0.02f, 1e-2f);
    // The object stays put during this step, so the velocity must fall back to zero. If the 50 m/s
    // lingered, whatever touched the body would still be pushed.
    s.Step();
    EXPECT_NEAR(rb->Velocity().x, 0.0f, 1e-4f);

    // Dynamic again: starts at rest and falls.
    rb->SetKinematic(false);
    EXPECT_FALSE(rb->IsKinematic());
    // Read before the next step, so this covers the switch itself and not what a step makes of it.
    EXPECT_EQ(rb->Velocity(), Vector3());
    s.Step(100);
    EXPECT_NEAR(Pos(o).y, 0.5f, 0.03f);
    // Sideways drift here would mean that some of the earlier 50 m/s survived the switch.
    EXPECT_NEAR(Pos(o).x, 1.0f, 1e-3f);

    // And kinematic once more: stays where it is even when lifted.
    rb->SetKinematic(true);
    o->GetTransform().SetPosition({1, 2, 0});
    s.Step(20);
    EXPECT_FLOAT_EQ(Pos(o).y, 2.0f);
}

TEST(RigidBody, KinematicBodyPushesDynamicOnes) {
    PhysicsScene s;
    s.Floor();
    SceneObject* pusher = s.Box("Pusher", {-2, 0.5f, 0});
    Body(pusher)->SetKinematic(true);
    SceneObject* box = s.Box("Box", {0, 0.5f, 0});
    s.Step(10);
    // Fifty moves of 4 cm take the pusher from x = -2 to 0 at 2 m/s. The facing sides start 1 m
    // apart, so roughly the first half closes the gap and the rest pushes.
    for (int i = 0; i < 50; ++i) {
        pusher->GetTransform().Translate({0.04f, 0, 0});
        s.Step();
    }
    EXPECT_GT(Pos(box).x, 0.5f);
    // The box must not push back: the kinematic body ends where its object was moved, contact or
    // not.
    EXPECT_NEAR(Pos(pusher).x, 0.0f, 1e-4f);
}

TEST(RigidBody, EachFrozenAxisStaysPut) {
    struct Case {
        RigidbodyConstraints flag;
        int axis;
        bool rotation;
    };
    const Case cases[] = {
        {FreezePositionX, 0, false}, {FreezePositionY, 1, false}, {FreezePositionZ, 2, false},
        {FreezeRotationX, 0, true},  {FreezeRotationY, 1, true},  {FreezeRotationZ, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flag));
        PhysicsScene s;
        SceneObject* o = s.Box("B", {0, 0, 0});
        RigidBody* rb = Body(o);
        // With gravity on, the y axis would get a speed of its own and the three axes could not be
        // judged alike.
        rb->SetUseGravity(false);
        rb->SetConstraints(c.flag);
        EXPECT_EQ(rb->Constraints(), c.flag);
        // All axes get both linear and angular motion, so a frozen axis has something to suppress
        // and a free one has something to show.
        rb->SetVelocity({1, 1, 1});
        rb->SetAngularVelocity({1, 1, 1});
        rb->AddForce({5, 5, 5}, ForceMode::Impulse);
        rb->AddTorque({1, 1, 1}, ForceMode::Impulse);
        s.Step(10);
        Vector3 p = Pos(o);
        Vector3 v = rb->Velocity();
        Vector3 w = rb->AngularVelocity();
        for (int axis = 0; axis < 3; ++axis) {
            bool frozenPos = !c.rotation && axis == c.axis;
            bool frozenRot = c.rotation && axis == c.axis;
            // This checks both directions at once: the frozen axis must be exactly zero and the
            // others must not be. With FreezePositionY, p.y has to be 0 while p.x and p.z have to
            // differ from it. The exact comparison works because the body starts at the origin.
            EXPECT_EQ(frozenPos, p[axis] == 0.0f) << "position axis " << axis;
            EXPECT_EQ(frozenPos, v[axis] == 0.0f) << "velocity axis " << axis;
            EXPECT_EQ(frozenRot, w[axis] == 0.0f) << "angular axis " << axis;
        }
        // Clearing the freeze lets the axis move again.
        rb->SetConstraints(None);
        // The freeze has removed the velocity along its axis, so new values are needed before that
        // axis can move.
        rb->SetVelocity({1, 1, 1});
        rb->SetAngularVelocity({1, 1, 1});
        s.Step();
        // Both kinds are read at the same axis index, so the axis that was frozen is covered
        // whether the flag was for position or rotation.
        EXPECT_NE(rb->Velocity()[c.axis], 0.0f);
        EXPECT_NE(rb->AngularVelocity()[c.axis], 0.0f);
    }
}

TEST(RigidBody, FreezeAllKeepsABodyWhereGameCodePutsIt) {
    PhysicsScene s;
    s.Floor();
    SceneObject* o = s.Ball("Aimed", {0, 3, 0});
    // The body stays dynamic with gravity on; the constraints alone hold it up, unlike a kinematic
    // one.
    Body(o)->SetConstraints(FreezeAll);
    s.Step(20);
    EXPECT_FLOAT_EQ(Pos(o).y, 3.0f);
    o->GetTransform().SetPosition({2, 3, 1});
    s.Step(5);
    // Exact equality: the steps after the move may add no drift at all.
    EXPECT_EQ(Pos(o), Vector3(2, 3, 1));
    EXPECT_NEAR(Body(o)->Position().x, 2.0f, 1e-6f);
}

TEST(RigidBody, ForceModesChangeVelocityByTheirMagnitudes) {
    const float dt = 0.02f;
    const float mass = 2.0f;
    struct Case {
        ForceMode mode;
        float amount;
        float expectedNow;    // velocity right after the call
        float expectedAfter;  // after one physics step
    };
    // With a mass of 2, an impulse of 4 gives 4 / 2 = 2 m/s and a force of 100 gives 100 / 2 *
    // 0.02 = 1 m/s. The other two modes ignore mass: 3 stays 3, and an acceleration of 10 gives 10
    // * 0.02 = 0.2 m/s.
    const Case cases[] = {
        {ForceMode::Impulse, 4.0f, 2.0f, 2.0f},
        {ForceMode::VelocityChange, 3.0f, 3.0f, 3.0f},
        {ForceMode::Force, 100.0f, 0.0f, 100.0f / mass * dt},
        {ForceMode::Acceleration, 10.0f, 0.0f, 10.0f * dt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        PhysicsScene s;
        SceneObject* o = s.Box("B", {0, 0, 0}, {1, 1, 1}, mass);
        RigidBody* rb = Body(o);
        rb->SetUseGravity(false);
        s.Step();
        rb->AddForce({c.amount, 0, 0}, c.mode);
        // Impulse and VelocityChange show up at once, while Force and Acceleration still read zero
        // because they act during the next step.
        EXPECT_NEAR(rb->Velocity().x, c.expectedNow, 1e-5f);
        s.Step();
        EXPECT_NEAR(rb->Velocity().x, c.expectedAfter, 1e-5f);
        // A force lasts one step only.
        s.Step();
        EXPECT_NEAR(rb->Velocity().x, c.expectedAfter, 1e-5f);
    }
}

TEST(RigidBody, TorqueModesGoThroughTheInertia) {
    const float dt = 0.02f;
    // Solid sphere, mass 2, radius 0.5: I = 2/5 m r^2 = 0.2.
    const float inertia = 0.2f;
    struct Case {
        ForceMode mode;
        float amount;
        float expected;  // angular speed about y after one step
    };
    // The mass-dependent modes divide by the inertia: 0.1 / 0.2 = 0.5 rad/s for the impulse and 1
    // / 0.2 * 0.02 = 0.1 rad/s for the torque. The other two leave it out.
    const Case cases[] = {
        {ForceMode::Impulse, 0.1f, 0.1f / inertia},
        {ForceMode::VelocityChange, 1.0f, 1.0f},
        {ForceMode::Force, 1.0f, 1.0f / inertia * dt},
        {ForceMode::Acceleration, 5.0f, 5.0f * dt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        PhysicsScene s;
        // Radius and mass must match the inertia worked out above; change them together.
        SceneObject* o = s.Ball("B", {0, 0, 0}, 0.5f, 2.0f);
        RigidBody* rb = Body(o);
        rb->SetUseGravity(false);
        // Angular drag would take a share of the speed within the measured step and spoil the
        // comparison.
        rb->SetAngularDrag(0.0f);
        s.Step();
        rb->AddTorque({0, c.amount, 0}, c.mode);
        s.Step();
        EXPECT_NEAR(rb->AngularVelocity().y, c.expected, 1e-4f);
        EXPECT_NEAR(rb->AngularVelocity().x, 0.0f, 1e-6f);
    }
}

TEST(RigidBody, ForcesDoNothingToKinematicBodies) {
    PhysicsScene s;
    SceneObject* o = s.Box("K", {0, 0, 0});
    RigidBody* rb = Body(o);
    rb->SetKinematic(true);
    s.Step();
    rb->AddForce({10, 0, 0}, ForceMode::Impulse);
    rb->AddTorque({10, 0, 0}, ForceMode::Impulse);
    // Setting a velocity directly must not move a kinematic body either; only moving its object
    // does.
    rb->SetVelocity({5, 0, 0});
    s.Step(5);
    EXPECT_EQ(Pos(o), Vector3());
    EXPECT_EQ(rb->Velocity(), Vector3());
}

TEST(RigidBody, PlacingKeepsTheVelocity) {
    PhysicsScene s;
    SceneObject* o = s.Box("B", {0, 0, 0});
    RigidBody* rb = Body(o);
    rb->SetUseGravity(false);
    rb->SetVelocity({1, 0, 0});
    s.Step();

    rb->SetPosition({10, 0, 0});
    // The object is moved by the call itself, without waiting for a step.
    EXPECT_EQ(Pos(o), Vector3(10, 0, 0));
    s.Step();
    // The step then adds its usual 1 m/s * 0.02 s = 0.02 m on top of the new place.
    EXPECT_NEAR(Pos(o).x, 10.02f, 1e-5f);
    EXPECT_NEAR(rb->Velocity().x, 1.0f, 1e-6f);

    // Game code moving the object is a placement as well.
    o->GetTransform().SetPosition({-5, 0, 0});
    s.Step();
    EXPECT_NEAR(Pos(o).x, -4.98f, 1e-5f);
    // Were the velocity taken from the jump, as for a kinematic body, it would be about -751 m/s.
    EXPECT_NEAR(rb->Velocity().x, 1.0f, 1e-6f);

    Quaternion turn = Quaternion::Euler(0, 90, 0);
    rb->SetRotation(turn);
    s.Step();
    EXPECT_LT(Quaternion::Angle(o->GetTransform().Rotation(), turn), 0.01f);
    // The velocity is in world space, so a quarter turn of the body does not turn it.
    EXPECT_NEAR(rb->Velocity().x, 1.0f, 1e-6f);
}

TEST(RigidBody, DragSlowsByOneOverOnePlusDragTimesStep) {
    PhysicsScene s;
    SceneObject* o = s.Box("B", {0, 0, 0});
    RigidBody* rb = Body(o);
    rb->SetUseGravity(false);
    rb->SetDrag(1.0f);
    rb->SetVelocity({10, 0, 0});
    s.Step();
    // 10 / 1.02 is 9.8039. The tolerance is tight enough to rule out exponential decay, which
    // would give 9.8020.
    EXPECT_NEAR(rb->Velocity().x, 10.0f / 1.02f, 1e-3f);
    s.Step();
    EXPECT_NEAR(rb->Velocity().x, 10.0f / (1.02f * 1.02f), 1e-3f);
}

TEST(RigidBody, FieldsSetAfterCreationTakeEffect) {
    PhysicsScene s;
    SceneObject* o = s.Box("B", {0, 5, 0});
    RigidBody* rb = Body(o);
    // No setter is called, so the step itself has to pick up the changed field. Ten steps of
    // gravity would lower the box by about 0.2 m.
    rb->useGravity = false;  // what code or data writes directly
    s.Step(10);
    EXPECT_FLOAT_EQ(Pos(o).y, 5.0f);
    rb->useGravity = true;
    s.Step(10);
    EXPECT_LT(Pos(o).y, 5.0f);
}

TEST(RigidBody, NonPositiveMassIsRefusedWithAMessage) {
    // Set up before the scene, so that it is listening when the body is made and stepped.
    LogCapture log;
    PhysicsScene s;
    SceneObject* o = s.scene.CreateObject("B");
    o->AddComponent<BoxCollider>();
    auto* rb = o->AddComponent<RigidBody>(RigidBodyDef{.mass = 0.0f});
    s.Step();
    // The refused zero is replaced by a positive mass, and the body stays usable.
    EXPECT_GT(rb->Mass(), 0.0f);
    // An assertion that ends the test, since the next line reads the first message.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("mass"), std::string::npos);
}

TEST(RigidBody, LeavesTheWorldWithItsObject) {
    PhysicsScene s;
    s.Floor();
    SceneObject* base = s.Box("Base", {0, 0.5f, 0});
    SceneObject* top = s.Box("Top", {0, 1.5f, 0});
    s.Step(200);
    EXPECT_NEAR(Pos(top).y, 1.5f, 0.03f);
    // The top crate has to be asleep first: if removing its support did not wake it, it would stay
    // hanging at 1.5.
    EXPECT_TRUE(Body(top)->IsSleeping());
    // The floor is not counted, as it has a collider but no RigidBody.
    EXPECT_EQ(s.World().BodiesInWorld(), 2);

    // Deactivating takes the body out; what rested on it wakes up and falls.
    base->SetActive(false);
    s.Step(100);
    EXPECT_EQ(s.World().BodiesInWorld(), 1);
    EXPECT_NEAR(Pos(top).y, 0.5f, 0.03f);

    base->SetActive(true);  // back in, overlapping: pushed apart
    s.Step(100);
    // Only the count is checked, because the way two overlapping crates part is not fixed.
    EXPECT_EQ(s.World().BodiesInWorld(), 2);

    s.scene.Destroy(base);
    s.Step();
    EXPECT_EQ(s.World().BodiesInWorld(), 1);
    s.scene.Destroy(top->GetComponent<RigidBody>());
    s.Step(2);  // gone at the end of the first frame, back as scenery in the next step
    EXPECT_EQ(s.World().BodiesInWorld(), 0);
    // Its collider stays, as static scenery.
    EXPECT_EQ(s.World().CollidersInWorld(), 2);
}
