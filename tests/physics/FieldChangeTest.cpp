// Whatever code writes between two steps, directly into a component's fields or through the scene
// tree, is what the next step simulates: the world skips what did not change, never what did.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "PhysicsTestScene.h"

using namespace physics_test;

namespace {

// A collider type of the game's own, describing a box: the world knows nothing of its fields
// but what Shape() says.
struct Slab : Collider {
    float thickness = 1.0f;
    ColliderShapeDesc Shape() const override {
        ColliderShapeDesc d;
        d.size = {1, thickness, 1};
        return d;
    }
};
// A box collider by inheritance: the world compares its box fields as a box's.
struct Crate : BoxCollider {};

bool HitDown(PhysicsScene& s, Vector3 from, RaycastHit& hit) {
    return s.World().Raycast(from, Vector3::Down(), hit, 100.0f, Physics::AllLayers);
}

}  // namespace

// Each body field written directly after the world has settled into skipping the body.
TEST(FieldChange, BodyFieldsWrittenBetweenStepsReachTheStep) {
    struct Case {
        const char* name;
        std::function<void(RigidBody&)> setUp;   // before the first step
        std::function<void(RigidBody&)> change;  // a direct write after 20 steps
        std::function<void(RigidBody&, SceneObject&)> check;  // after 10 more steps
    };
    const Case cases[] = {
        {"gravity on", [](RigidBody& rb) { rb.useGravity = false; },
         [](RigidBody& rb) { rb.useGravity = true; },
         [](RigidBody&, SceneObject& o) { EXPECT_LT(Pos(&o).y, 9.9f); }},
        {"made kinematic", [](RigidBody&) {}, [](RigidBody& rb) { rb.isKinematic = true; },
         [](RigidBody& rb, SceneObject&) { EXPECT_EQ(rb.Velocity(), Vector3()); }},
        {"made dynamic", [](RigidBody& rb) { rb.isKinematic = true; },
         [](RigidBody& rb) { rb.isKinematic = false; },
         [](RigidBody&, SceneObject& o) { EXPECT_LT(Pos(&o).y, 9.9f); }},
        {"drag",
         [](RigidBody& rb) {
             rb.useGravity = false;
             rb.SetVelocity({10, 0, 0});
         },
         [](RigidBody& rb) { rb.drag = 1.0f; },
         [](RigidBody& rb, SceneObject&) {
             EXPECT_NEAR(rb.Velocity().x, 10.0f / std::pow(1.02f, 10.0f), 1e-3f);
         }},
        {"angular drag",
         [](RigidBody& rb) {
             rb.useGravity = false;
             rb.angularDrag = 0.0f;
             rb.SetAngularVelocity({0, 5, 0});
         },
         [](RigidBody& rb) { rb.angularDrag = 1.0f; },
         [](RigidBody& rb, SceneObject&) {
             EXPECT_NEAR(rb.AngularVelocity().y, 5.0f / std::pow(1.02f, 10.0f), 1e-3f);
         }},
        {"frozen height",
         [](RigidBody& rb) {
             rb.useGravity = false;
             rb.SetVelocity({0, -5, 0});
         },
         [](RigidBody& rb) { rb.constraints = FreezePositionY; },
         [](RigidBody&, SceneObject& o) { EXPECT_NEAR(Pos(&o).y, 8.0f, 1e-3f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsScene s;
        SceneObject* o = s.Box("B", {0, 10, 0});
        RigidBody& rb = *Body(o);
        c.setUp(rb);
        s.Step(20);
        if (std::string(c.name) == "made dynamic" || std::string(c.name) == "gravity on") {
            EXPECT_FLOAT_EQ(Pos(o).y, 10.0f);
        }
        c.change(rb);
        s.Step(10);
        c.check(rb, *o);
    }
}

// A mass written directly shows in a collision, which no setter touches.
TEST(FieldChange, MassWrittenBetweenStepsWeighsInTheNextCollision) {
    for (float mass : {1.0f, 100.0f}) {
        SCOPED_TRACE(mass);
        PhysicsScene s;
        SceneObject* a = s.Ball("A", {-3, 0, 0});
        SceneObject* b = s.Ball("B", {0, 0, 0});
        Body(a)->useGravity = false;
        Body(b)->useGravity = false;
        s.Step(5);
        Body(b)->mass = mass;
        Body(a)->SetVelocity({6, 0, 0});
        s.Step(60);
        if (mass == 1.0f)
            EXPECT_GT(Body(b)->Velocity().x, 2.0f);
        else
            EXPECT_LT(Body(b)->Velocity().x, 0.3f);
    }
}

// A bone of a living fighter (kinematic, no collider) is kept out of the library; fields written
// while it waits there count once it is made dynamic.
TEST(FieldChange, AParkedBodyTakesTheFieldsWrittenWhileParked) {
    PhysicsScene s;
    SceneObject* free = s.scene.CreateObject("Free");
    SceneObject* held = s.scene.CreateObject("Held");
    free->GetTransform().SetPosition({0, 10, 0});
    held->GetTransform().SetPosition({5, 10, 0});
    auto* freeBody = free->AddComponent<RigidBody>(RigidBodyDef{.isKinematic = true});
    auto* heldBody = held->AddComponent<RigidBody>(RigidBodyDef{.isKinematic = true});
    s.Step(20);
    heldBody->constraints = FreezePositionY;  // written while parked
    heldBody->drag = 3.0f;
    s.Step(5);
    freeBody->isKinematic = false;
    heldBody->isKinematic = false;
    s.Step(10);
    EXPECT_LT(Pos(free).y, 9.9f);
    EXPECT_FLOAT_EQ(Pos(held).y, 10.0f);
    EXPECT_TRUE(heldBody->IsInWorld());
}

// Each shape field written directly, on scenery and on a body's collider: a ray finds the new
// surface at the next step.
TEST(FieldChange, ShapeFieldsWrittenBetweenStepsReachTheLibrary) {
    struct Case {
        const char* name;
        std::function<Collider*(SceneObject&)> make;
        std::function<void(Collider&)> change;
        Vector3 rayFrom;  // straight down
        bool hitBefore;
        float hitY;  // after the change
    };
    const Case cases[] = {
        {"box size", [](SceneObject& o) { return o.AddComponent<BoxCollider>(); },
         [](Collider& c) { static_cast<BoxCollider&>(c).size = {3, 2, 3}; }, {1.2f, 10, 0},
         false, 1.0f},
        {"a game collider's own field", [](SceneObject& o) { return o.AddComponent<Slab>(); },
         [](Collider& c) { static_cast<Slab&>(c).thickness = 3.0f; }, {0, 10, 0}, true, 1.5f},
        {"a box collider subclass's size", [](SceneObject& o) { return o.AddComponent<Crate>(); },
         [](Collider& c) { static_cast<Crate&>(c).size = {1, 4, 1}; }, {0, 10, 0}, true, 2.0f},
        {"box centre", [](SceneObject& o) { return o.AddComponent<BoxCollider>(); },
         [](Collider& c) { static_cast<BoxCollider&>(c).center = {0, 2, 0}; }, {0, 10, 0}, true,
         2.5f},
        {"sphere radius", [](SceneObject& o) { return o.AddComponent<SphereCollider>(); },
         [](Collider& c) { static_cast<SphereCollider&>(c).radius = 1.5f; }, {0, 10, 0}, true,
         1.5f},
        {"sphere centre", [](SceneObject& o) { return o.AddComponent<SphereCollider>(); },
         [](Collider& c) { static_cast<SphereCollider&>(c).center = {2, 0, 0}; }, {2, 10, 0},
         false, 0.5f},
        {"capsule height",
         [](SceneObject& o) {
             return o.AddComponent<CapsuleCollider>(
                 CapsuleColliderDef{.radius = 0.5f, .height = 2.0f});
         },
         [](Collider& c) { static_cast<CapsuleCollider&>(c).height = 4.0f; }, {0, 10, 0}, true,
         2.0f},
        {"capsule radius",
         [](SceneObject& o) {
             return o.AddComponent<CapsuleCollider>(
                 CapsuleColliderDef{.radius = 0.5f, .height = 4.0f});
         },
         [](Collider& c) { static_cast<CapsuleCollider&>(c).radius = 1.0f; }, {0.8f, 10, 0},
         false, 1.0f + 0.6f},
        {"capsule direction",
         [](SceneObject& o) {
             return o.AddComponent<CapsuleCollider>(
                 CapsuleColliderDef{.radius = 0.5f, .height = 4.0f});
         },
         [](Collider& c) { static_cast<CapsuleCollider&>(c).direction = 0; }, {1.5f, 10, 0},
         false, 0.5f},
    };
    for (bool onBody : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (onBody ? " on a body" : " as scenery"));
            PhysicsScene s;
            SceneObject* o = s.scene.CreateObject("Shape");
            Collider* collider = c.make(*o);
            if (onBody) o->AddComponent<RigidBody>(RigidBodyDef{.isKinematic = true});
            s.Step(20);
            RaycastHit hit;
            EXPECT_EQ(HitDown(s, c.rayFrom, hit), c.hitBefore);
            c.change(*collider);
            s.Step();
            ASSERT_TRUE(HitDown(s, c.rayFrom, hit));
            EXPECT_NEAR(hit.point.y, c.hitY, 0.06f);
            EXPECT_EQ(hit.collider, collider);
        }
    }
}

TEST(FieldChange, TriggerWrittenBetweenStepsLetsABodyThrough) {
    PhysicsScene s;
    SceneObject* floor = s.Floor();
    SceneObject* ball = s.Ball("Ball", {0, 0.5f, 0});
    s.Step(60);
    EXPECT_NEAR(Pos(ball).y, 0.5f, 0.02f);
    floor->GetComponent<BoxCollider>()->isTrigger = true;
    s.Step(30);
    EXPECT_LT(Pos(ball).y, -0.5f);
}

// A collider object moved under another body belongs to that body from the next step.
TEST(FieldChange, AColliderReparentedBetweenStepsMovesWithItsNewBody) {
    PhysicsScene s;
    SceneObject* a = s.scene.CreateObject("A");
    SceneObject* b = s.scene.CreateObject("B");
    b->GetTransform().SetPosition({5, 0, 0});
    a->AddComponent<RigidBody>(RigidBodyDef{.isKinematic = true});
    b->AddComponent<RigidBody>(RigidBodyDef{.isKinematic = true});
    SceneObject* part = s.scene.CreateObject("Part", &a->GetTransform());
    part->AddComponent<BoxCollider>();
    s.Step(20);
    RaycastHit hit;
    ASSERT_TRUE(HitDown(s, {0, 10, 0}, hit));
    EXPECT_EQ(hit.body, Body(a));
    part->GetTransform().SetParent(&b->GetTransform(), false);
    s.Step();
    EXPECT_FALSE(HitDown(s, {0, 10, 0}, hit));
    ASSERT_TRUE(HitDown(s, {5, 10, 0}, hit));
    EXPECT_EQ(hit.body, Body(b));
    EXPECT_EQ(part->GetComponent<Collider>()->AttachedBody(), Body(b));
}

// A body put under another moving body is written back after its new parent, whatever order
// they were made in, so its object shows the pose the physics gave it.
TEST(FieldChange, ABodyReparentedUnderAnotherIsWrittenAfterIt) {
    PhysicsScene s;
    SceneObject* child = s.Ball("Child", {0, 10, 0});  // made first: written first until now
    SceneObject* parent = s.Ball("Parent", {3, 10, 0});
    s.Step(10);
    child->GetTransform().SetParent(&parent->GetTransform(), true);
    Body(parent)->SetVelocity({2, 0, 3});
    for (int i = 0; i < 10; ++i) {
        s.Step();
        EXPECT_LT(Vector3::Distance(Pos(child), Body(child)->Position()), 1e-4f);
    }
}

// A joint between two kinematic bones waits out of the world; what code changes meanwhile is
// seen at the next step.
TEST(FieldChange, AnIdleJointSeesItsBodiesChange) {
    struct Case {
        const char* name;
        bool connectOther;  // point the joint at a third body while idle
        bool broken;
        bool active;
    };
    const Case cases[] = {{"made dynamic", false, false, true},
                          {"connected elsewhere", true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsScene s;
        SceneObject* upper = s.Box("Upper", {0, 10, 0});
        SceneObject* lower = s.Box("Lower", {0, 9, 0});
        SceneObject* other = s.Box("Other", {5, 9, 0});
        for (SceneObject* o : {upper, lower, other}) Body(o)->isKinematic = true;
        auto* joint = lower->AddComponent<CharacterJoint>();
        joint->connectedBody = Body(upper);
        joint->anchor = {0, 0.5f, 0};
        s.Step(20);
        EXPECT_FALSE(joint->IsActive());
        if (c.connectOther) joint->connectedBody = Body(other);
        Body(lower)->isKinematic = false;
        s.Step(10);
        EXPECT_EQ(joint->IsBroken(), c.broken);
        EXPECT_EQ(joint->IsActive(), c.active);
        if (c.active) { EXPECT_NEAR(Pos(lower).y, 9.0f, 0.05f); }  // held by the joint
    }
}
