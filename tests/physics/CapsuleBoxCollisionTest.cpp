// The capsule-box contact routine against Bullet's own GJK/EPA answer on a table of poses, the
// manifolds it builds (one point, or two for a segment along a face), and bodies resting on it.

#include "engine/physics/CapsuleBoxCollision.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "PhysicsTestScene.h"

namespace {

using engine::detail::CapsuleBoxContact;
using engine::detail::CapsuleBoxContacts;

struct Reference {
    bool found;
    btScalar distance;
    btVector3 normalOnBox;
    btVector3 pointOnBox;
};

// Bullet's general routine: GJK for the distance, EPA inside.
Reference Gjk(const btCapsuleShape& capsule, const btTransform& tc, const btBoxShape& box,
              const btTransform& tb) {
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btGjkPairDetector gjk(&capsule, &box, &simplex, &epa);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = tc;
    input.m_transformB = tb;
    btPointCollector out;
    gjk.getClosestPoints(input, out, nullptr);
    return {out.m_hasResult, out.m_distance, out.m_normalOnBInWorld, out.m_pointInWorld};
}

btTransform Pose(btVector3 at, btScalar yawDeg = 0, btScalar pitchDeg = 0, btScalar rollDeg = 0) {
    btQuaternion q;
    q.setEulerZYX(rollDeg * SIMD_RADS_PER_DEG, yawDeg * SIMD_RADS_PER_DEG,
                  pitchDeg * SIMD_RADS_PER_DEG);
    return btTransform(q, at);
}

struct PoseCase {
    const char* name;
    btTransform capsule;  // a y-axis capsule of radius 0.3, 2 m end to end (segment 1.4 m)
    btTransform box;      // half extents 1, 0.5, 2
    int contacts;         // how many points the manifold gets
    btScalar tolerance;   // on the distance and the point (EPA is approximate inside)
};

TEST(CapsuleBoxCollision, MatchesGjkOnATableOfPoses) {
    const btScalar s = btSqrt(btScalar(0.5));
    const PoseCase cases[] = {
        {"standing over the top face", Pose({0.2f, 0.5f + 1.0f + 0.01f, 0.3f}), Pose({0, 0, 0}), 1,
         1e-4f},
        {"standing in the top face", Pose({0.2f, 0.5f + 1.0f - 0.05f, 0.3f}), Pose({0, 0, 0}), 1,
         1e-3f},
        {"standing on the top face", Pose({0.2f, 0.5f + 1.0f, 0.3f}), Pose({0, 0, 0}), 1, 1e-3f},
        {"sunk past its radius", Pose({0.2f, 0.5f + 0.6f, 0.3f}), Pose({0, 0, 0}), 1, 1e-3f},
        {"lying over the top face", Pose({0.1f, 0.5f + 0.3f + 0.005f, 0.2f}, 0, 0, 90),
         Pose({0, 0, 0}), 2, 1e-4f},
        {"lying in the top face", Pose({0.1f, 0.5f + 0.3f - 0.02f, 0.2f}, 0, 90, 0),
         Pose({0, 0, 0}), 2, 1e-3f},
        {"tilted over the top face", Pose({0.0f, 0.5f + 0.9f, 0.0f}, 0, 0, 30), Pose({0, 0, 0}), 1,
         1e-4f},
        {"upright beside the +x face", Pose({1.0f + 0.3f + 0.01f, 0.0f, 0.5f}), Pose({0, 0, 0}), 2,
         1e-4f},
        {"upright against the -z face", Pose({0.4f, 0.2f, -2.0f - 0.3f + 0.03f}), Pose({0, 0, 0}),
         2, 1e-3f},
        {"lying across the +x top edge", Pose({1.0f + 0.2f, 0.5f + 0.2f, 0.0f}, 0, 90, 0),
         Pose({0, 0, 0}), 1, 1e-4f},
        {"lying into the +x top edge", Pose({1.0f + 0.15f, 0.5f + 0.15f, 0.0f}, 0, 90, 0),
         Pose({0, 0, 0}), 1, 1e-4f},
        {"tip over a corner", Pose({1.0f + 0.1f, 0.5f + 0.7f + 0.1f, 2.0f + 0.1f}), Pose({0, 0, 0}),
         1, 1e-4f},
        {"core across the +x top edge", Pose({1.0f - 0.03f * s, 0.5f - 0.03f * s, 0.0f}, 0, 0, 45),
         Pose({0, 0, 0}), 1, 2e-3f},
        {"clear of the box", Pose({3.0f, 3.0f, 3.0f}), Pose({0, 0, 0}), 0, 0},
        {"over a turned box", Pose({0.3f, 1.4f, 0.1f}), Pose({0.1f, -0.1f, 0.2f}, 30, 10, -8), 1,
         1e-4f},
        {"lying on a turned box", Pose({0.0f, 0.0f, 0.0f}, 20, 0, 90),
         Pose({0, -0.8f - 0.001f, 0}, 50), 2, 1e-4f},
        {"turned capsule, turned box", Pose({0.4f, 1.05f, -0.3f}, 15, 25, 40),
         Pose({0.05f, 0.02f, -0.1f}, -35, 5, 12), 1, 1e-3f},
    };
    btCapsuleShape capsule(0.3f, 1.4f);
    btBoxShape box({1, 0.5f, 2});
    // Without a margin GJK sees the same sharp box; the routine reads the box with its margin.
    box.setMargin(0);
    const btScalar threshold = 0.02f;
    for (const PoseCase& c : cases) {
        SCOPED_TRACE(c.name);
        CapsuleBoxContact got[2];
        const int n = CapsuleBoxContacts(capsule, c.capsule, box, c.box, threshold, got);
        ASSERT_EQ(n, c.contacts);
        const Reference ref = Gjk(capsule, c.capsule, box, c.box);
        ASSERT_TRUE(ref.found);
        if (n == 0) {
            EXPECT_GT(ref.distance, threshold);
            continue;
        }
        int deepest = 0;
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(got[k].normalOnBox.length(), 1.0f, 1e-5f);
            if (got[k].distance < got[deepest].distance) deepest = k;
        }
        const CapsuleBoxContact& d = got[deepest];
        EXPECT_NEAR(d.distance, ref.distance, c.tolerance);
        EXPECT_GT(d.normalOnBox.dot(ref.normalOnBox), 0.999f)
            << d.normalOnBox.x() << " " << d.normalOnBox.y() << " " << d.normalOnBox.z() << " vs "
            << ref.normalOnBox.x() << " " << ref.normalOnBox.y() << " " << ref.normalOnBox.z();
        // Along a face every point of the contact line is closest: GJK picks one of them.
        // And so is every point of an edge the capsule lies along.
        const bool alongEdge = std::string(c.name).find("top edge") != std::string::npos &&
                               std::string(c.name).find("core") == std::string::npos;
        if (n == 1 && !alongEdge) {
            EXPECT_LT((d.pointOnBox - ref.pointOnBox).length(), 10 * c.tolerance);
        }
        for (int k = 0; k < n; ++k) {
            // Each point lies on the box's surface, and the capsule's surface is `distance`
            // away from it along the normal.
            const btVector3 local = c.box.invXform(got[k].pointOnBox);
            const btVector3 h(1, 0.5f, 2);
            btScalar outside = 0;
            bool onSurface = false;
            for (int i = 0; i < 3; ++i) {
                outside = std::max(outside, btFabs(local[i]) - h[i]);
                onSurface = onSurface || btFabs(btFabs(local[i]) - h[i]) < 1e-4f;
            }
            EXPECT_LT(outside, 1e-4f);
            EXPECT_TRUE(onSurface);
            const btVector3 onCapsule = got[k].pointOnBox + got[k].normalOnBox * got[k].distance;
            // The capsule point reached is radius from its segment.
            const btVector3 a = c.capsule * btVector3(0, 0.7f, 0);
            const btVector3 b = c.capsule * btVector3(0, -0.7f, 0);
            const btVector3 ab = b - a;
            const btScalar t =
                std::clamp((onCapsule - a).dot(ab) / ab.length2(), btScalar(0), btScalar(1));
            EXPECT_NEAR((onCapsule - (a + ab * t)).length(), 0.3f, 2 * c.tolerance);
        }
        if (n == 2) {
            EXPECT_GT((got[0].pointOnBox - got[1].pointOnBox).length(), 0.5f);
        }
    }
}

TEST(CapsuleBoxCollision, MatchesGjkOverEveryFaceAndAcrossItsRim) {
    // A capsule beyond one face of a turned box: standing on it, lying over it, lying with an end
    // past the rim, leaning back over the face from its lower end, that end a little inside or
    // outside the rim, just touching, within the
    // contact threshold and just beyond it. Whether the face alone or an edge is nearest, the
    // deepest contact must be GJK's distance, and a pose beyond the threshold gets none.
    btCapsuleShape capsule(0.3f, 1.4f);
    const btScalar halfSegment = 0.7f;
    const btScalar radius = 0.3f;
    btBoxShape box({1, 0.5f, 2});
    box.setMargin(0);
    const btVector3 h(1, 0.5f, 2);
    const btTransform boxPose = Pose({0.3f, -0.2f, 0.1f}, 30, 10, -5);
    const btScalar threshold = 0.02f;
    enum Lie { Standing, Lying, EndPastRim, Leaning };
    for (int axis = 0; axis < 3; ++axis)
        for (btScalar sign : {btScalar(1), btScalar(-1)})
            for (Lie lie : {Standing, Lying, EndPastRim, Leaning})
                for (btScalar rim : {-0.05f, -0.001f, 0.001f, 0.05f})
                    for (btScalar gap : {1e-6f, 0.01f, 0.019f, 0.03f}) {
                        const int t = (axis + 1) % 3;  // across the rim
                        const int u = (axis + 2) % 3;  // along the face
                        btVector3 n(0, 0, 0);
                        n[axis] = sign;
                        btVector3 along(0, 0, 0);
                        btVector3 centre = n * (h[axis] + radius + gap);
                        if (lie == Standing) {
                            along = n;
                            centre += n * halfSegment;
                            centre[t] = h[t] + rim;
                        } else if (lie == Lying) {
                            along[u] = 1;
                            centre[t] = h[t] + rim;
                        } else if (lie == EndPastRim) {
                            along[t] = 1;
                            centre[t] = h[t] - halfSegment + rim;
                        } else {
                            along = n;
                            along[t] = -0.6f;
                            along.normalize();
                            centre[t] = h[t] + rim;
                            centre += along * halfSegment;
                        }
                        const btTransform local(shortestArcQuat(btVector3(0, 1, 0), along),
                                                centre);
                        const btTransform pose = boxPose * local;
                        SCOPED_TRACE(testing::Message()
                                     << "axis " << axis << " sign " << sign << " lie " << lie
                                     << " rim " << rim << " gap " << gap);
                        CapsuleBoxContact got[2];
                        const int count =
                            CapsuleBoxContacts(capsule, pose, box, boxPose, threshold, got);
                        const Reference ref = Gjk(capsule, pose, box, boxPose);
                        ASSERT_TRUE(ref.found);
                        if (ref.distance > threshold + 1e-4f) {
                            EXPECT_EQ(count, 0);
                            continue;
                        }
                        if (ref.distance < threshold - 1e-4f) {
                            ASSERT_GT(count, 0);
                        }
                        if (count == 0) continue;
                        btScalar deepest = got[0].distance;
                        for (int k = 1; k < count; ++k)
                            deepest = std::min(deepest, got[k].distance);
                        EXPECT_NEAR(deepest, ref.distance, 1e-4f);
                        for (int k = 0; k < count; ++k) {
                            EXPECT_NEAR(got[k].normalOnBox.length(), 1.0f, 1e-5f);
                            EXPECT_LE(got[k].distance, threshold);
                        }
                    }
}

TEST(CapsuleBoxCollision, ScaledShapesAndTheBoxMarginCount) {
    // Bullet keeps a box's margin inside its half extents: the routine sees the full box.
    btBoxShape box({1, 1, 1});
    ASSERT_GT(box.getMargin(), 0.0f);
    btCapsuleShape capsule(0.25f, 1.0f);
    CapsuleBoxContact got[2];
    const int n = CapsuleBoxContacts(capsule, Pose({0, 1.0f + 0.5f + 0.25f + 0.01f, 0}), box,
                                     Pose({0, 0, 0}), 0.02f, got);
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(got[0].distance, 0.01f, 1e-5f);
    EXPECT_NEAR(got[0].pointOnBox.y(), 1.0f, 1e-5f);

    // A capsule along x (Bullet's X capsule) and a scaled box.
    btCapsuleShapeX along(0.25f, 1.0f);
    btBoxShape scaled({1, 1, 1});
    scaled.setLocalScaling({2, 0.5f, 1});
    const int m = CapsuleBoxContacts(along, Pose({0, 0.5f + 0.25f - 0.01f, 0}), scaled,
                                     Pose({0, 0, 0}), 0.02f, got);
    ASSERT_EQ(m, 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(got[k].distance, -0.01f, 1e-5f);
        EXPECT_NEAR(std::fabs(got[k].pointOnBox.x()), 0.5f, 1e-5f);
    }
}

using namespace physics_test;

// Bodies that rest on capsule-box contacts alone: a free capsule on its side (a compound child
// in the world), a fighter's upright capsule with frozen rotations (the shape itself), and a box
// laid across two lying capsules.
TEST(CapsuleBoxCollision, BodiesComeToRestOnIt) {
    PhysicsScene p;
    p.Floor();
    auto lying = [&](const char* name, Vector3 at) {
        SceneObject* o = p.scene.CreateObject(name);
        o->GetTransform().SetPosition(at);
        auto* c = o->AddComponent<CapsuleCollider>();
        c->radius = 0.25f;
        c->height = 2.0f;
        c->direction = 0;
        o->AddComponent<RigidBody>()->mass = 2.0f;
        return o;
    };
    SceneObject* alone = lying("Alone", {-5, 0.35f, 0});
    SceneObject* left = lying("Left", {4, 0.25f, -0.6f});
    SceneObject* right = lying("Right", {4, 0.25f, 0.6f});
    SceneObject* plank = p.Box("Plank", {4, 0.5f + 0.05f + 0.1f, 0}, {1.5f, 0.1f, 2.0f}, 1.0f);
    SceneObject* fighter = p.scene.CreateObject("Fighter");
    fighter->GetTransform().SetPosition({0, 1.2f, 3});
    auto* fc = fighter->AddComponent<CapsuleCollider>();
    fc->radius = 0.3f;
    fc->height = 1.8f;
    fc->center = {0, 0.9f, 0};
    auto* fb = fighter->AddComponent<RigidBody>();
    fb->constraints = RigidbodyConstraints::FreezeRotation;

    p.Step(150);  // 3 s
    EXPECT_NEAR(alone->GetTransform().Position().y, 0.25f, 0.005f);
    EXPECT_NEAR(alone->GetTransform().Position().x, -5.0f, 0.01f);
    EXPECT_NEAR(alone->GetTransform().Position().z, 0.0f, 0.01f);
    // Still on its side: its axis stays level.
    EXPECT_NEAR(alone->GetTransform().Right().y, 0.0f, 1e-3f);
    EXPECT_LT(alone->GetComponent<RigidBody>()->AngularVelocity().Magnitude(), 0.05f);
    for (SceneObject* o : {left, right}) {
        EXPECT_NEAR(o->GetTransform().Position().y, 0.25f, 0.005f) << o->Name();
        EXPECT_NEAR(o->GetTransform().Right().y, 0.0f, 1e-3f) << o->Name();
    }
    EXPECT_NEAR(plank->GetTransform().Position().y, 0.5f + 0.05f, 0.01f);
    EXPECT_NEAR(plank->GetTransform().Up().y, 1.0f, 1e-3f);
    EXPECT_NEAR(plank->GetTransform().Position().x, 4.0f, 0.02f);
    EXPECT_NEAR(fighter->GetTransform().Position().y, 0.0f, 0.005f);
    EXPECT_LT(fb->Velocity().Magnitude(), 0.01f);

    p.Step(150);  // still there 3 s later, and asleep
    EXPECT_NEAR(alone->GetTransform().Position().x, -5.0f, 0.01f);
    EXPECT_NEAR(plank->GetTransform().Position().y, 0.5f + 0.05f, 0.01f);
    EXPECT_TRUE(alone->GetComponent<RigidBody>()->IsSleeping());
    EXPECT_TRUE(plank->GetComponent<RigidBody>()->IsSleeping());
}

// A fighter pushed against a wall stops at it (the side face holds), and one dropped on an edge
// of a crate slides off it rather than sinking in.
TEST(CapsuleBoxCollision, WallsHoldAndEdgesShed) {
    PhysicsScene p;
    p.Floor();
    SceneObject* wall = p.scene.CreateObject("Wall");
    wall->GetTransform().SetPosition({2.0f, 1.0f, 0});
    wall->AddComponent<BoxCollider>()->size = {1, 2, 6};
    auto fighter = [&](const char* name, Vector3 at) {
        SceneObject* o = p.scene.CreateObject(name);
        o->GetTransform().SetPosition(at);
        auto* c = o->AddComponent<CapsuleCollider>();
        c->radius = 0.3f;
        c->height = 1.8f;
        c->center = {0, 0.9f, 0};
        o->AddComponent<RigidBody>()->constraints = RigidbodyConstraints::FreezeRotation;
        return o;
    };
    SceneObject* pusher = fighter("Pusher", {0, 0, 0});
    SceneObject* dropped = fighter("Dropped", {1.5f - 0.1f, 2.0f + 0.5f, 2.0f});
    for (int i = 0; i < 120; ++i) {
        pusher->GetComponent<RigidBody>()->SetVelocity({3, 0, 0});
        p.Step();
    }
    // The wall's face is at x = 1.5: the capsule's side stops there.
    EXPECT_NEAR(pusher->GetTransform().Position().x, 1.5f - 0.3f, 0.02f);
    EXPECT_NEAR(pusher->GetTransform().Position().y, 0.0f, 0.01f);
    // Dropped with its axis just beyond the wall's top edge, it comes down beside the wall.
    EXPECT_NEAR(dropped->GetTransform().Position().y, 0.0f, 0.01f);
    EXPECT_LT(dropped->GetTransform().Position().x, 1.5f - 0.3f + 0.02f);
    EXPECT_GT(dropped->GetTransform().Position().x, 0.5f);
}

}  // namespace
