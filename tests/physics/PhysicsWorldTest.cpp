#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "PhysicsTestScene.h"

using namespace physics_test;

namespace {

// Boxes and balls tumbling into each other, a hanging chain, and shoves from game code.
std::vector<float> RunPile() {
    PhysicsScene s;
    s.Floor();
    std::vector<SceneObject*> all;
    for (int i = 0; i < 12; ++i) {
        float x = static_cast<float>(i % 4) * 0.7f - 1.0f;
        float y = 1.0f + static_cast<float>(i) * 0.9f;
        all.push_back(i % 2 ? s.Ball("Ball", {x, y, 0.1f * i}) : s.Box("Box", {x, y, -0.1f * i}));
        all.back()->GetTransform().SetRotation(Quaternion::Euler(10.0f * i, 7.0f * i, 0));
    }
    SceneObject* anchor = s.Box("Anchor", {3, 4, 0}, {0.2f, 0.2f, 0.2f});
    Body(anchor)->SetKinematic(true);
    SceneObject* link = s.Box("Link", {3, 3, 0});
    link->AddComponent<CharacterJoint>()->connectedBody = Body(anchor);
    link->GetComponent<CharacterJoint>()->anchor = {0, 0.5f, 0};
    all.push_back(link);
    for (int step = 0; step < 240; ++step) {
        if (step % 40 == 0) Body(all[step / 40])->AddForce({3, 4, 1}, ForceMode::Impulse);
        if (step == 100) anchor->GetTransform().Translate({0.5f, 0, 0});
        s.Step();
    }
    std::vector<float> out;
    for (SceneObject* o : all) {
        Vector3 p = Pos(o);
        Quaternion q = o->GetTransform().Rotation();
        out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
    }
    return out;
}

}  // namespace

TEST(PhysicsWorld, SameInputsGiveTheSameMotion) {
    std::vector<float> a = RunPile();
    std::vector<float> b = RunPile();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << "value " << i;
    // And the pile really moved.
    EXPECT_NE(a[1], 1.0f);
}

TEST(PhysicsWorld, ASceneWithoutPhysicsHasNoWorld) {
    Scene s;
    s.CreateObject("Nothing");
    s.RunFrame(0.02f);
    EXPECT_EQ(s.FindSystem<PhysicsWorld>(), nullptr);
}

TEST(PhysicsWorld, CurrentWorldFollowsTheSteppingScene) {
    {
        PhysicsScene s;
        s.Floor();
        s.Step();
        EXPECT_EQ(PhysicsWorld::Current(), &s.World());
        EXPECT_NEAR(Physics::Gravity().y, -9.81f, 1e-6f);
    }
    EXPECT_EQ(PhysicsWorld::Current(), nullptr);
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({0, 1, 0}, Vector3::Down(), hit));
}

TEST(PhysicsWorld, GravityCanBeChanged) {
    PhysicsScene s;
    SceneObject* ball = s.Ball("Ball", {0, 0, 0});
    s.Step();
    s.World().SetGravity({0, 9.81f, 0});
    s.Step(10);
    EXPECT_GT(Pos(ball).y, 0.0f);
}

TEST(PhysicsWorld, ComponentsMadeWhileLoadingJoinAtTheFirstStep) {
    Time::Reset();
    Scene s;
    s.BeginLoad();
    SceneObject* floor = s.CreateObject("Floor");
    floor->GetTransform().SetPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->size = {10, 1, 10};
    SceneObject* ball = s.CreateObject("Ball");
    ball->GetTransform().SetPosition({0, 2, 0});
    ball->AddComponent<SphereCollider>();
    ball->AddComponent<RigidBody>();
    s.FinishLoad();
    for (int i = 0; i < 100; ++i) {
        s.RunFrame(0.02f);
        s.EndFrame();
    }
    EXPECT_NEAR(ball->GetTransform().Position().y, 0.5f, 0.03f);
}

namespace {

TEST(PhysicsWorld, AFastSmallBallDoesNotPassThroughAThinWall) {
    // Each speed crosses more than the ball's size in one step, up to the wall's distance in one
    // step; continuous collision has to catch it, including for a ball thrown the step it wakes.
    // The contact it predicts already acts in the step the ball reaches the wall: stopped at the
    // wall by the motion clamp alone, the ball would still carry its full speed there.
    struct Case {
        float speed;
        bool asleepFirst;
    };
    for (Case c : {Case{15, false}, Case{40, false}, Case{110, false}, Case{40, true}}) {
        SCOPED_TRACE(testing::Message() << c.speed << (c.asleepFirst ? " from sleep" : ""));
        PhysicsScene s;
        s.Floor();
        SceneObject* wall = s.scene.CreateObject("Wall");
        wall->GetTransform().SetPosition({2, 1, 0});
        wall->AddComponent<BoxCollider>()->size = {0.05f, 2, 4};
        SceneObject* ball = s.Ball("Ball", {0, 0.1f, 0}, 0.1f, 0.2f);
        if (c.asleepFirst) {
            s.Step(240);
            ASSERT_TRUE(Body(ball)->IsSleeping());
        }
        Body(ball)->SetVelocity({c.speed, 0, 0});
        float furthest = Pos(ball).x;
        bool reached = false;
        for (int i = 0; i < 30; ++i) {
            s.Step();
            furthest = std::max(furthest, Pos(ball).x);
            if (!reached && Pos(ball).x > 1.85f) {
                reached = true;
                EXPECT_LT(Body(ball)->Velocity().x, 0.9f * c.speed) << "at the wall, step " << i;
            }
        }
        EXPECT_TRUE(reached);
        EXPECT_LT(furthest, 2.0f - 0.025f);
        EXPECT_LT(Body(ball)->Velocity().x, 1.0f) << "the wall stopped it";
    }
}

TEST(PhysicsWorld, RemovingAFastBodyAndWhatItWasAboutToHitInOneFrameIsSafe) {
    // A shard fast enough for continuous collision, one step above a crate: the step predicts
    // their contact. Both go in the same frame, the shard first; the crate's removal must not
    // reach the shard through that predicted contact.
    for (bool shardFirst : {true, false}) {
        physics_test::PhysicsScene p;
        p.Floor();
        SceneObject* crate = p.Box("Crate", {0, 0.5f, 0});
        SceneObject* shard = p.Box("Shard", {0, 1.6f, 0}, {0.2f, 0.2f, 0.2f}, 0.2f);
        p.Step();
        shard->GetComponent<RigidBody>()->SetVelocity({0, -30, 0});
        p.Step();
        p.scene.Destroy(shardFirst ? shard : crate);
        p.scene.Destroy(shardFirst ? crate : shard);
        p.Step();
        EXPECT_EQ(p.World().BodiesInWorld(), 0);
        p.Step(3);
    }
}

TEST(PhysicsWorld, AFastBallMeetsEveryBodyOnItsWay) {
    // A ball covers up to four times its size a step, carried by game code (kinematic) or by its
    // own velocity. Floating trigger boxes sit where it passes at some step, grazing it from
    // above, below and either side: each must report the ball, whichever way it flies.
    struct Case {
        const char* name;
        bool kinematic;
        float speed;
        Vector3 direction;
    };
    const Case cases[] = {
        {"carried along +x at 14 m/s", true, 14, {1, 0, 0}},
        {"carried along -x at 40 m/s", true, 40, {-1, 0, 0}},
        {"carried along a diagonal at 25 m/s", true, 25, {0.6f, 0, -0.8f}},
        {"flying along +z at 14 m/s", false, 14, {0, 0, 1}},
        {"flying along a diagonal at 40 m/s", false, 40, {-0.8f, 0, 0.6f}},
    };
    const float step = 0.02f;
    const float radius = 0.175f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsScene s;
        const Vector3 start{0, 5, 0};
        const Vector3 up{0, 1, 0};
        const Vector3 side{c.direction.z, 0, -c.direction.x};
        const Vector3 offsets[] = {up, side, up * -1.0f, side * -1.0f};
        // Centre to centre: the ball's radius and half the box, less a 5 cm overlap.
        const float apart = radius + 0.15f - 0.05f;
        std::vector<SceneObject*> boxes;
        for (int k = 3; k <= 15; k += 3) {
            const Vector3 at = start + c.direction * (c.speed * step * static_cast<float>(k)) +
                               offsets[boxes.size() % 4] * apart;
            SceneObject* box = s.scene.CreateObject("Box");
            box->GetTransform().SetPosition(at);
            box->AddComponent<BoxCollider>(BoxColliderDef{.center = {}, .size = {0.3f, 0.3f, 0.3f}})
                ->isTrigger = true;
            box->AddComponent<RigidBody>(RigidBodyDef{.useGravity = false});
            boxes.push_back(box);
        }
        SceneObject* ball = s.scene.CreateObject("Ball");
        ball->GetTransform().SetPosition(start);
        ball->AddComponent<SphereCollider>()->radius = radius;
        auto* log = ball->AddComponent<ContactLog>();
        auto* body = ball->AddComponent<RigidBody>(
            RigidBodyDef{.mass = 0.2f, .isKinematic = c.kinematic, .useGravity = false});
        s.Step();
        if (!c.kinematic) body->SetVelocity(c.direction * c.speed);
        for (int k = 1; k <= 17; ++k) {
            if (c.kinematic)
                ball->GetTransform().SetPosition(start + c.direction * (c.speed * step *
                                                                        static_cast<float>(k)));
            s.Step();
        }
        for (std::size_t i = 0; i < boxes.size(); ++i)
            EXPECT_GT(log->CountWith(boxes[i]), 0) << "box " << i;
    }
}

TEST(PhysicsWorld, StacksStandStillWithoutSinkingAndSleep) {
    // What the solver has to hold: a column of crates, a heavy crate on a light one, a fighter's
    // upright capsule and a ball on crates. Each piece rests at its stacked height, stays where
    // it was put, and the stack sleeps.
    struct Piece {
        ColliderShape shape;
        float mass;
        float restY;  // centre height on a floor at y = 0
    };
    struct Case {
        const char* name;
        std::vector<Piece> pieces;  // bottom first, dropped from 2 cm above their rest
    };
    const Case cases[] = {
        {"a column of four crates",
         {{ColliderShape::Box, 1, 0.5f},
          {ColliderShape::Box, 1, 1.5f},
          {ColliderShape::Box, 1, 2.5f},
          {ColliderShape::Box, 1, 3.5f}}},
        {"a heavy crate on a light one",
         {{ColliderShape::Box, 0.5f, 0.5f}, {ColliderShape::Box, 5, 1.5f}}},
        {"a fighter on a crate", {{ColliderShape::Box, 1, 0.5f}, {ColliderShape::Capsule, 1, 2.0f}}},
        {"a ball on two crates",
         {{ColliderShape::Box, 1, 0.5f},
          {ColliderShape::Box, 1, 1.5f},
          {ColliderShape::Sphere, 0.2f, 2.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsScene s;
        s.Floor();
        std::vector<SceneObject*> pieces;
        for (const Piece& p : c.pieces) {
            SceneObject* o = s.scene.CreateObject("Piece");
            o->GetTransform().SetPosition({0.1f, p.restY + 0.02f, -0.2f});
            if (p.shape == ColliderShape::Box) o->AddComponent<BoxCollider>();
            if (p.shape == ColliderShape::Sphere) o->AddComponent<SphereCollider>();
            if (p.shape == ColliderShape::Capsule) o->AddComponent<CapsuleCollider>();
            auto* rb = o->AddComponent<RigidBody>(RigidBodyDef{.mass = p.mass});
            if (p.shape == ColliderShape::Capsule) rb->SetConstraints(FreezeRotation);
            pieces.push_back(o);
        }
        s.Step(150);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "piece " << i);
            EXPECT_NEAR(Pos(pieces[i]).y, c.pieces[i].restY, 0.02f);
            EXPECT_NEAR(Pos(pieces[i]).x, 0.1f, 0.01f);
            EXPECT_NEAR(Pos(pieces[i]).z, -0.2f, 0.01f);
            EXPECT_LT(Body(pieces[i])->Speed(), 0.05f);
        }
        s.Step(200);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "piece " << i);
            EXPECT_TRUE(Body(pieces[i])->IsSleeping());
            EXPECT_NEAR(Pos(pieces[i]).y, c.pieces[i].restY, 0.02f);
        }
    }
}

}  // namespace
