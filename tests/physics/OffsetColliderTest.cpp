#include <gtest/gtest.h>

#include <cmath>

#include "PhysicsTestScene.h"

using namespace physics_test;

// Bodies whose only collider sits off the body's origin: on the body's object with a centre, or
// on a child object. The object keeps its own pose; the shape is where the collider says.

namespace {

enum class Place { OwnCentre, ChildObject };
enum class Kind { FrozenRotation, Kinematic, Free };

struct OffsetCase {
    const char* name;
    Place place;
    Kind kind;
};

// A fighter-like body at `pos`: a capsule of height 2 and radius 0.5 whose centre is 1 above the
// object's origin, so that the origin is at the capsule's foot.
struct Standing {
    SceneObject* object;
    SceneObject* colliderObject;
    CapsuleCollider* capsule;
    RigidBody* body;
};

Standing MakeStanding(PhysicsScene& s, Vector3 pos, Place place, Kind kind) {
    Standing r{};
    r.object = s.scene.CreateObject("Fighter");
    r.object->GetTransform().SetPosition(pos);
    r.body = r.object->AddComponent<RigidBody>();
    if (kind == Kind::FrozenRotation) r.body->SetConstraints(FreezeRotation);
    if (kind == Kind::Kinematic) r.body->SetKinematic(true);
    if (place == Place::OwnCentre) {
        r.colliderObject = r.object;
        r.capsule = r.object->AddComponent<CapsuleCollider>();
        r.capsule->center = {0, 1, 0};
    } else {
        r.colliderObject = s.scene.CreateObject("Torso", &r.object->GetTransform());
        r.colliderObject->GetTransform().SetLocalPosition({0, 1, 0});
        r.capsule = r.colliderObject->AddComponent<CapsuleCollider>();
    }
    r.capsule->radius = 0.5f;
    r.capsule->height = 2.0f;
    return r;
}

const OffsetCase kCases[] = {
    {"FrozenCentre", Place::OwnCentre, Kind::FrozenRotation},
    {"FrozenChild", Place::ChildObject, Kind::FrozenRotation},
    {"KinematicCentre", Place::OwnCentre, Kind::Kinematic},
    {"KinematicChild", Place::ChildObject, Kind::Kinematic},
};

}  // namespace

// The object ends where its shape rests, rays and contacts name the collider and its body, and
// the body reports the object's pose.
TEST(OffsetCollider, ObjectShapeRaysAndContactsAgree) {
    for (const OffsetCase& c : kCases) {
        SCOPED_TRACE(c.name);
        PhysicsScene s;
        SceneObject* floor = s.Floor();
        auto* floorLog = floor->AddComponent<ContactLog>();
        const float startY = c.kind == Kind::Kinematic ? 0.0f : 0.5f;
        Standing f = MakeStanding(s, {2, startY, 1}, c.place, c.kind);
        s.Step(120);

        // Resting (or held) with the capsule's foot on the floor: the origin at the floor.
        EXPECT_NEAR(Pos(f.object).y, 0.0f, 0.05f);
        EXPECT_NEAR(Pos(f.object).x, 2.0f, 1e-3f);
        EXPECT_NEAR(f.body->Position().y, Pos(f.object).y, 1e-5f);
        EXPECT_NEAR(f.body->Position().x, 2.0f, 1e-3f);
        EXPECT_NEAR(f.body->Velocity().Magnitude(), 0.0f, 0.05f);

        // The capsule's top is 2 above the origin.
        RaycastHit hit;
        ASSERT_TRUE(s.World().Raycast({2, 10, 1}, Vector3::Down(), hit, 20.0f, ~0u));
        EXPECT_NEAR(hit.point.y, Pos(f.object).y + 2.0f, 0.05f);
        EXPECT_EQ(hit.collider, f.capsule);
        EXPECT_EQ(hit.body, f.body);
        // Beside it, below where an unshifted capsule would reach, there is only the floor.
        ASSERT_TRUE(s.World().Raycast({2.7f, 10, 1}, Vector3::Down(), hit, 20.0f, ~0u));
        EXPECT_NE(hit.collider, f.capsule);

        if (c.kind != Kind::Kinematic) {
            ASSERT_FALSE(floorLog->events.empty());
            EXPECT_EQ(floorLog->events.back().other, f.capsule);
            EXPECT_EQ(floorLog->events.back().body, f.body);
            EXPECT_EQ(floorLog->events.back().object, f.colliderObject);
        }
    }
}

// Game code places and moves such bodies by their objects; the pose read back is the object's.
TEST(OffsetCollider, PlacingAndMovingUseTheObjectsPose) {
    for (Place place : {Place::OwnCentre, Place::ChildObject}) {
        SCOPED_TRACE(place == Place::OwnCentre ? "centre" : "child");
        PhysicsScene s;
        s.Floor();
        Standing f = MakeStanding(s, {0, 0, 0}, place, Kind::FrozenRotation);
        s.Step(30);
        f.body->SetPosition({3, 4, 0});
        EXPECT_NEAR(f.body->Position().x, 3.0f, 1e-5f);
        EXPECT_NEAR(f.body->Position().y, 4.0f, 1e-5f);
        f.body->SetVelocity({1, 0, 0});
        s.Step();
        EXPECT_NEAR(Pos(f.object).x, 3.0f + 0.02f, 1e-4f);
        EXPECT_NEAR(f.body->Velocity().x, 1.0f, 1e-4f);
        EXPECT_LT(Pos(f.object).y, 4.0f);  // falling from where it was put
        s.Step(150);
        EXPECT_NEAR(Pos(f.object).y, 0.0f, 0.05f);

        // Turned by game code: a frozen body keeps the turn, and stays standing on its foot.
        f.object->GetTransform().SetRotation(Quaternion::Euler(0, 90, 0));
        s.Step(20);
        EXPECT_NEAR(Quaternion::Angle(f.object->GetTransform().Rotation(),
                                      Quaternion::Euler(0, 90, 0)),
                    0.0f, 0.1f);
        EXPECT_NEAR(Pos(f.object).y, 0.0f, 0.05f);
    }
}

// A kinematic body turned about its object's origin: the shape swings round the origin, and the
// velocity reported is the origin's (still), not the shape's.
TEST(OffsetCollider, KinematicTurnSwingsTheShapeAboutTheOrigin) {
    PhysicsScene s;
    SceneObject* o = s.scene.CreateObject("Arm");
    auto* rb = o->AddComponent<RigidBody>();
    rb->SetKinematic(true);
    auto* box = o->AddComponent<BoxCollider>();
    box->size = {1, 1, 1};
    box->center = {2, 0, 0};
    s.Step(2);
    RaycastHit hit;
    ASSERT_TRUE(s.World().Raycast({2, 5, 0}, Vector3::Down(), hit, 10.0f, ~0u));
    EXPECT_EQ(hit.collider, box);

    o->GetTransform().SetRotation(Quaternion::Euler(0, 90, 0));  // +x turns to -z
    s.Step();
    EXPECT_FALSE(s.World().Raycast({2, 5, 0}, Vector3::Down(), hit, 10.0f, ~0u));
    ASSERT_TRUE(s.World().Raycast({0, 5, -2}, Vector3::Down(), hit, 10.0f, ~0u));
    EXPECT_EQ(hit.collider, box);
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
    EXPECT_NEAR(rb->Position().x, 0.0f, 1e-5f);
    EXPECT_NEAR(rb->Position().z, 0.0f, 1e-5f);
    EXPECT_NEAR(rb->Velocity().Magnitude(), 0.0f, 1e-2f);
    EXPECT_GT(rb->AngularVelocity().Magnitude(), 1.0f);
}

// A free body turns about its object's origin, not about its shape: pushed sideways at the origin,
// a body whose only collider hangs below the origin swings like a pendulum on a joint there.
TEST(OffsetCollider, FreeBodyTurnsAboutItsOrigin) {
    PhysicsScene s;
    s.World().SetGravity({0, 0, 0});
    SceneObject* o = s.scene.CreateObject("Bob");
    auto* rb = o->AddComponent<RigidBody>();
    auto* ball = o->AddComponent<SphereCollider>();
    ball->radius = 0.25f;
    ball->center = {0, -1, 0};
    s.Step();
    rb->SetAngularVelocity({0, 0, 1});
    s.Step(10);
    // The origin stays put; the shape moves around it.
    EXPECT_NEAR(Pos(o).Magnitude(), 0.0f, 1e-4f);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity(), o->GetTransform().Rotation()),
                10 * 0.02f * Mathf::Rad2Deg, 0.5f);
}

// Switching between kinematic and free changes how the body is built inside: neither the object
// nor the joints between such bodies may jump.
TEST(OffsetCollider, KindSwitchKeepsThePoseAndTheJoints) {
    PhysicsScene s;
    s.Floor();
    // Two limbs hanging side by side, each with a capsule centred 0.5 along +x from its origin,
    // jointed where the first one's capsule ends.
    auto limb = [&](const char* name, Vector3 pos) {
        SceneObject* o = s.scene.CreateObject(name);
        o->GetTransform().SetPosition(pos);
        auto* rb = o->AddComponent<RigidBody>();
        rb->SetKinematic(true);
        auto* c = o->AddComponent<CapsuleCollider>();
        c->radius = 0.1f;
        c->height = 1.0f;
        c->direction = 0;
        c->center = {0.5f, 0, 0};
        return o;
    };
    SceneObject* upper = limb("Upper", {0, 2, 0});
    SceneObject* lower = limb("Lower", {1, 2, 0});
    auto* joint = lower->AddComponent<CharacterJoint>();
    joint->connectedBody = Body(upper);
    joint->anchor = {0, 0, 0};
    joint->axis = Vector3::Right();
    s.Step(5);
    const Vector3 before = Pos(lower);
    for (SceneObject* o : {upper, lower}) Body(o)->SetKinematic(false);
    s.Step();
    EXPECT_NEAR(Vector3::Distance(Pos(lower), before), 0.0f, 0.02f);
    s.Step(200);
    // Fallen, still joined: the lower limb's origin is at the upper capsule's far end.
    EXPECT_TRUE(joint->IsActive());
    EXPECT_LT(Pos(lower).y, 1.0f);
    Vector3 upperEnd = upper->GetTransform().TransformPoint({1, 0, 0});
    EXPECT_LT(Vector3::Distance(upperEnd, Pos(lower)), 0.03f);

    // And back to kinematic: held where it lies.
    for (SceneObject* o : {upper, lower}) Body(o)->SetKinematic(true);
    const Vector3 held = Pos(lower);
    s.Step(20);
    EXPECT_NEAR(Vector3::Distance(Pos(lower), held), 0.0f, 1e-4f);
}
