/*
 * Builds small scenes of colliders, steps the physics, then asks the world what it holds, either
 * by casting a ray straight down and comparing the height it meets or by reading where bodies have
 * come to rest. The order is build or change, step, then probe, so that edits to transforms,
 * parents, sizes and enabled flags have a step in which to reach the world. Static shapes are
 * judged mainly by rays. Moving bodies are judged by their resting height, which gives away the
 * size and position of the shapes that touch.
 */
#include <gtest/gtest.h>

#include <functional>

#include "PhysicsTestScene.h"

using namespace physics_test;

namespace {

// Height of the first surface hit by a ray straight down at (x, z), or NaN for a miss.
float SurfaceAt(float x, float z) {
    // The ray starts at y = 50 and runs 100 m, so it covers heights from 50 down to -50 and
    // reports the topmost surface in that span. A miss comes back as NaN, which equals nothing,
    // itself included, so callers must test it with std::isnan.
    RaycastHit hit;
    if (!Physics::Raycast({x, 50, z}, Vector3::Down(), hit, 100.0f)) return std::nanf("");
    return hit.point.y;
}

}  // namespace

TEST(Collider, ShapesHaveTheirSizeCentreAndScale) {
    struct Case {
        const char* name;
        // Receives a bare object at the origin and adds no rigid body, so the shape stays put
        // while it is probed.
        std::function<void(SceneObject*)> build;
        float x;          // probe position
        float expectedY;  // NaN: the probe misses
    };
    const float miss = std::nanf("");
    const Case cases[] = {
        {"box top",
         [](SceneObject* o) {
             // Size is the full extent: 2 wide reaches x = 1 and 1 high reaches y = 0.5, so the
             // probe at 0.9 hits and the one at 1.1 in the next case misses.
             o->AddComponent<BoxCollider>()->size = {2, 1, 2};
         },
         0.9f, 0.5f},
        {"box side",
         [](SceneObject* o) {
             o->AddComponent<BoxCollider>()->size = {2, 1, 2};
         },
         1.1f, miss},
        {"box centre",
         [](SceneObject* o) {
             // The size is left at its default of one unit, so the top is the centre plus half of
             // that: 1 + 0.5 = 1.5.
             o->AddComponent<BoxCollider>()->center = {0, 1, 0};
         },
         0.0f, 1.5f},
        {"box scaled",
         [](SceneObject* o) {
             // Scale multiplies the default unit box: the top is at 3 / 2 = 1.5 and the side at x
             // = 1, just beyond the probe at 0.9.
             o->GetTransform().SetLocalScale({2, 3, 2});
             o->AddComponent<BoxCollider>();
         },
         0.9f, 1.5f},
        {"sphere", [](SceneObject* o) { o->AddComponent<SphereCollider>()->radius = 0.5f; }, 0.0f,
         0.5f},
        {"sphere takes the largest scale",
         [](SceneObject* o) {
             // A sphere cannot stretch along one axis, so the largest factor scales the radius: 3
             // * 0.5 = 1.5.
             o->GetTransform().SetLocalScale({1, 3, 1});
             o->AddComponent<SphereCollider>()->radius = 0.5f;
         },
         0.0f, 1.5f},
        {"capsule upright",
         [](SceneObject* o) { o->AddComponent<CapsuleCollider>()->height = 3.0f; }, 0.0f, 1.5f},
        {"capsule along x",
         [](SceneObject* o) {
             // Height is measured end to end, caps included. With radius 0.5 the straight part
             // runs to x = 1.5 - 0.5 = 1, so a probe there still meets the full height of 0.5.
             auto* c = o->AddComponent<CapsuleCollider>();
             c->height = 3.0f;
             c->direction = 0;
         },
         1.0f, 0.5f},
        {"capsule along x, past its end",
         [](SceneObject* o) {
             auto* c = o->AddComponent<CapsuleCollider>();
             c->height = 3.0f;
             c->direction = 0;
         },
         1.6f, miss},
        {"mesh plane", [](SceneObject* o) { o->AddComponent<MeshCollider>()->mesh = "plane"; },
         4.9f, 0.0f},
        {"mesh plane edge", [](SceneObject* o) { o->AddComponent<MeshCollider>()->mesh = "plane"; },
         5.1f, miss},
        {"mesh box rotated",
         [](SceneObject* o) {
             // Turned 45 degrees about z, the unit box stands on an edge, and its top edge is half
             // a diagonal up: sqrt(0.5), about 0.707.
             o->GetTransform().SetRotation(Quaternion::Euler(0, 0, 45));
             o->AddComponent<MeshCollider>()->mesh = "box";
         },
         0.0f, std::sqrt(0.5f)},
        {"mesh triangles",
         [](SceneObject* o) {
             // The triangle covers the half of the square where z >= x, which includes the probe
             // at (-0.5, 0). Its winding gives a normal pointing up, towards the ray.
             o->AddComponent<MeshCollider>()->SetMesh({{-1, 2, -1}, {-1, 2, 1}, {1, 2, 1}},
                                                      {0, 1, 2});
         },
         -0.5f, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scene for each case keeps the shapes, all built at the origin, from hiding one
        // another.
        PhysicsScene s;
        c.build(s.scene.CreateObject(c.name));
        s.Step();
        float y = SurfaceAt(c.x, 0.0f);
        // EXPECT_NEAR fails on NaN, so expected misses need a branch of their own.
        if (std::isnan(c.expectedY)) {
            EXPECT_TRUE(std::isnan(y)) << y;
        } else {
            EXPECT_NEAR(y, c.expectedY, 0.02f);  // rays meet convex shapes within their margin
        }
    }
}

TEST(Collider, BadMeshTrianglesAreLeftOutWithAMessage) {
    LogCapture log;
    PhysicsScene s;
    auto* m = s.scene.CreateObject("M")->AddComponent<MeshCollider>();
    // The second triangle names vertex 7 of a mesh that has only 0 to 2. The first must survive,
    // and the whole mesh must produce one message.
    m->SetMesh({{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}}, {0, 1, 2, 0, 1, 7});
    s.Step();
    EXPECT_NEAR(SurfaceAt(-0.5f, 0.0f), 0.0f, 1e-4f);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("triangles"), std::string::npos);
}

TEST(Collider, StaticColliderFollowsItsMovedObject) {
    PhysicsScene s;
    SceneObject* wall = s.scene.CreateObject("Wall");
    wall->AddComponent<BoxCollider>();
    s.Step();
    EXPECT_NEAR(SurfaceAt(0, 0), 0.5f, 0.02f);
    wall->GetTransform().SetPosition({5, 1, 0});
    s.Step();
    // The old place must be empty too, which shows that the shape moved and was not added a second
    // time.
    EXPECT_TRUE(std::isnan(SurfaceAt(0, 0)));
    EXPECT_NEAR(SurfaceAt(5, 0), 1.5f, 0.02f);
}

TEST(Collider, ChildColliderFollowsItsParent) {
    PhysicsScene s;
    // A hand carried by a moving object, holding a kinematic ball, beside a static plate.
    SceneObject* carrier = s.scene.CreateObject("Carrier");
    SceneObject* hand = s.scene.CreateObject("Hand", &carrier->GetTransform());
    hand->GetTransform().SetLocalPosition({1, 0, 0});
    SceneObject* ball = s.Ball("Ball", {}, 0.25f);
    // Passing false keeps the local pose, so the ball, created at the origin, ends up at the
    // hand's own position, x = 1.
    ball->GetTransform().SetParent(&hand->GetTransform(), false);
    Body(ball)->SetKinematic(true);
    SceneObject* plate = s.scene.CreateObject("Plate", &carrier->GetTransform());
    plate->GetTransform().SetLocalPosition({-3, 0, 0});
    plate->AddComponent<BoxCollider>();
    s.Step();
    EXPECT_NEAR(Body(ball)->Position().x, 1.0f, 1e-5f);

    // Only the top of the hierarchy moves. The plate's local (-3, 0, 0) turns to z = +3 and rises
    // by 2, so its top is at 2.5, where the ray below looks for it.
    carrier->GetTransform().SetPositionAndRotation({0, 2, 0}, Quaternion::Euler(0, 90, 0));
    s.Step();
    // +90 yaw turns +x onto -z.
    Vector3 p = Body(ball)->Position();
    EXPECT_NEAR(p.x, 0.0f, 1e-4f);
    EXPECT_NEAR(p.y, 2.0f, 1e-4f);
    EXPECT_NEAR(p.z, -1.0f, 1e-4f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 10, 3}, Vector3::Down(), hit, 20.0f));
    EXPECT_EQ(hit.collider, plate->GetComponent<BoxCollider>());
    EXPECT_NEAR(hit.point.y, 2.5f, 0.02f);
}

TEST(Collider, ChildCollidersShapeTheirParentsBody) {
    PhysicsScene s;
    s.Floor();
    // A dumbbell: the body's own sphere and a child's sphere 2 m away; it must land level.
    SceneObject* root = s.Ball("Root", {0, 3, 0});
    SceneObject* end = s.scene.CreateObject("End", &root->GetTransform());
    end->GetTransform().SetLocalPosition({2, 0, 0});
    auto* endCollider = end->AddComponent<SphereCollider>();
    Body(root)->SetConstraints(FreezeRotation);
    s.Step(150);
    EXPECT_EQ(endCollider->AttachedBody(), Body(root));
    EXPECT_NEAR(Pos(root).y, 0.5f, 0.03f);
    EXPECT_NEAR(Pos(end).y, 0.5f, 0.03f);
    // The child's sphere must have joined the root's body instead of adding one of its own; the
    // static floor is not counted.
    EXPECT_EQ(s.World().BodiesInWorld(), 1);
}

TEST(Collider, DisabledColliderLetsThingsThrough) {
    PhysicsScene s;
    SceneObject* floor = s.Floor();
    SceneObject* ball = s.Ball("Ball", {0, 1, 0});
    s.Step(60);
    EXPECT_NEAR(Pos(ball).y, 0.5f, 0.03f);
    floor->GetComponent<BoxCollider>()->SetEnabled(false);
    s.Step(20);
    EXPECT_LT(Pos(ball).y, 0.0f);
    // Back on below the ball: the ball falls on by, untouched.
    Body(ball)->SetPosition({0, 2, 0});
    // Clears the speed gained in the fall, so the ball starts from rest at its new height.
    Body(ball)->SetVelocity({});
    floor->GetComponent<BoxCollider>()->SetEnabled(true);
    s.Step(80);
    EXPECT_NEAR(Pos(ball).y, 0.5f, 0.03f);
}

TEST(Collider, RescalingAnObjectResizesItsCollider) {
    PhysicsScene s;
    s.Floor();
    SceneObject* box = s.Box("Box", {0, 0.5f, 0});
    Body(box)->SetConstraints(FreezeRotation);
    s.Step(30);
    // The box grows about its centre, so its lower face starts half a metre inside the floor and
    // contact has to lift the body from 0.5 to 1. Frozen rotation keeps it upright meanwhile.
    box->GetTransform().SetLocalScale({2, 2, 2});
    s.Step(100);
    EXPECT_NEAR(Pos(box).y, 1.0f, 0.03f);
}

TEST(Collider, AttachedBodyIsTheNearestBodyAbove) {
    PhysicsScene s;
    SceneObject* root = s.Box("Root", {});
    SceneObject* arm = s.scene.CreateObject("Arm", &root->GetTransform());
    auto* armCollider = arm->AddComponent<BoxCollider>();
    // The hand lies below both the arm and the root, yet has a body of its own, which must win
    // over the root's.
    SceneObject* hand = s.Box("Hand", {});
    hand->GetTransform().SetParent(&arm->GetTransform(), false);
    SceneObject* loose = s.scene.CreateObject("Loose");
    auto* looseCollider = loose->AddComponent<SphereCollider>();
    s.Step();
    EXPECT_EQ(armCollider->AttachedBody(), Body(root));
    EXPECT_EQ(hand->GetComponent<BoxCollider>()->AttachedBody(), Body(hand));
    EXPECT_EQ(looseCollider->AttachedBody(), nullptr);
    // Reparenting under a body attaches it.
    loose->GetTransform().SetParent(&root->GetTransform(), true);
    s.Step();
    EXPECT_EQ(looseCollider->AttachedBody(), Body(root));
}

// A size change alone keeps the library's shape and its pairs: what rests on, lies under or is
// pushed by the resized shape must still notice, for each kind of owner, whether the object was
// rescaled or the collider's own size edited.
TEST(Collider, ResizedShapesMoveWhatTheyTouch) {
    struct Case {
        const char* name;
        std::function<void(PhysicsScene&)> build;
        std::function<void(PhysicsScene&)> change;
        const char* probed;
        int axis;  // 0: x, 1: y
        float expected;
        bool atLeast = false;          // the probe passes the figure rather than reaching it
        const char* asleep = nullptr;  // must be asleep before the change
    };
    auto scale = [](const char* name, Vector3 s) {
        // Name and scale are captured by value because the returned function runs long after this
        // call has ended.
        return [name, s](PhysicsScene& p) { p.scene.Find(name)->GetTransform().SetLocalScale(s); };
    };
    auto floorAndBox = [](PhysicsScene& s) {
        s.Floor();
        s.Box("Box", {0, 0.5f, 0});
    };
    const Case cases[] = {
        {"a static floor rescaled under a sleeping box", floorAndBox, scale("Floor", {1, 3, 1}),
         "Box", 1, 1.5f, false, "Box"},
        {"a static floor's own size edited under a sleeping box", floorAndBox,
         [](PhysicsScene& s) {
             // The floor is 1 thick with its top at y = 0. Made 3 thick about the same centre, its
             // top rises to 1, so the box's centre must come to 1.5, just as with the rescale
             // above.
             s.scene.Find("Floor")->GetComponent<BoxCollider>()->size = {20, 3, 20};
         },
         "Box", 1, 1.5f, false, "Box"},
        {"a floor rescaled while switched off takes its new size when switched on", floorAndBox,
         [](PhysicsScene& s) {
             SceneObject* floor = s.scene.Find("Floor");
             auto* collider = floor->GetComponent<BoxCollider>();
             collider->SetEnabled(false);
             // This step lets the world see the floor switched off before its scale changes, so
             // the new size arrives while the collider is disabled.
             s.Step();
             floor->GetTransform().SetLocalScale({1, 3, 1});
             s.Step();
             // Held up meanwhile, so that it cannot fall through the floor while it is off.
             Body(s.scene.Find("Box"))->SetPosition({0, 2, 0});
             Body(s.scene.Find("Box"))->SetVelocity({});
             collider->SetEnabled(true);
         },
         "Box", 1, 1.5f},
        {"a capsule body shrinks onto the floor",
         [](PhysicsScene& s) {
             s.Floor();
             SceneObject* o = s.scene.CreateObject("Capsule");
             // Half the height of 2 puts the centre at 1. At half scale the capsule is 1 high, so
             // it must drop until its centre is at 0.5.
             o->GetTransform().SetPosition({0, 1, 0});
             o->AddComponent<CapsuleCollider>(CapsuleColliderDef{.radius = 0.5f, .height = 2});
             o->AddComponent<RigidBody>(RigidBodyDef{.constraints = FreezeRotation});
         },
         scale("Capsule", {0.5f, 0.5f, 0.5f}), "Capsule", 1, 0.5f},
        {"a sphere off a frozen body's origin grows, its centre with it",
         [](PhysicsScene& s) {
             s.Floor();
             SceneObject* o = s.scene.CreateObject("Offset");
             // The sphere's centre starts at -0.5 + 1 = 0.5, resting on the floor. Doubled, the
             // offset is 2 and the radius 1, so the origin settles at 1 - 2 = -1.
             o->GetTransform().SetPosition({0, -0.5f, 0});
             o->AddComponent<SphereCollider>(SphereColliderDef{.center = {0, 1, 0}, .radius = 0.5f});
             o->AddComponent<RigidBody>(RigidBodyDef{.constraints = FreezeRotation});
         },
         scale("Offset", {2, 2, 2}), "Offset", 1, -1.0f},
        {"a kinematic sphere grows into a sleeping ball",
         [](PhysicsScene& s) {
             s.Floor();
             // Radius 0.5 grows to 1.5 with both centres at the same height, so the ball must be
             // pushed from x = 1.5 to beyond 1.5 + 0.5 = 2, and may roll further.
             Body(s.Ball("Kinematic", {0, 0.5f, 0}))->SetKinematic(true);
             s.Ball("Ball", {1.5f, 0.5f, 0});
         },
         scale("Kinematic", {3, 3, 3}), "Ball", 0, 2.0f, true, "Ball"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsScene s;
        c.build(s);
        s.Step(200);  // at rest
        // Confirms that the body really slept; otherwise the case would not show that the resize
        // wakes it.
        if (c.asleep) { EXPECT_TRUE(Body(s.scene.Find(c.asleep))->IsSleeping()); }
        c.change(s);
        s.Step(150);
        const Vector3 at = Pos(s.scene.Find(c.probed));
        const float got = c.axis == 0 ? at.x : at.y;
        if (c.atLeast)
            EXPECT_GT(got, c.expected);
        else
            EXPECT_NEAR(got, c.expected, 0.03f);
    }
}
