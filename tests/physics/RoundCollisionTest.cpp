// The contact routine for a sphere against a box or a capsule and for two capsules, against
// Bullet's own GJK/EPA answer on a table of poses, and bodies that meet through it in a world.

#include "engine/physics/RoundCollision.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <gtest/gtest.h>

#include <cmath>

#include "PhysicsTestScene.h"

namespace {

using engine::detail::RoundContact;
using engine::detail::RoundContacts;

// Builds a pose from degrees: yaw turns about y, pitch about x and roll about z. Bullet's
// setEulerZYX takes the z angle first, hence the different order in the call. A roll of 90 stands
// a capsule that lies along x upright along y.
btTransform Pose(btVector3 at, btScalar yawDeg = 0, btScalar pitchDeg = 0, btScalar rollDeg = 0) {
    btQuaternion q;
    q.setEulerZYX(rollDeg * SIMD_RADS_PER_DEG, yawDeg * SIMD_RADS_PER_DEG,
                  pitchDeg * SIMD_RADS_PER_DEG);
    return btTransform(q, at);
}

// Bullet's answer for one pair. The normal points from B towards A, and the distance is negative
// when the shapes overlap. The other fields mean something only when found is true.
struct Reference {
    bool found;
    btScalar distance;
    btVector3 normalOnB;
    btVector3 pointOnB;
};

// Asks Bullet's general convex solver directly, without a world or a contact cache. GJK measures
// the gap between separate shapes, and EPA takes over where they overlap too deeply for GJK to
// give a direction.
Reference Gjk(const btConvexShape& a, const btTransform& ta, const btConvexShape& b,
              const btTransform& tb) {
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btGjkPairDetector gjk(&a, &b, &simplex, &epa);
    // The input's default distance limit is practically unbounded, so pairs far apart get a
    // distance too; the cases that must not touch rely on that.
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = ta;
    input.m_transformB = tb;
    btPointCollector out;
    gjk.getClosestPoints(input, out, nullptr);
    return {out.m_hasResult, out.m_distance, out.m_normalOnBInWorld, out.m_pointInWorld};
}

}  // namespace

TEST(RoundCollision, MatchesGjkOnATableOfPoses) {
    btSphereShape ball(0.25f);
    // Bullet's capsule height runs between the centres of the caps, so the full length is 1.4 + 2
    // * 0.3 = 2.
    btCapsuleShape upright(0.3f, 1.4f);  // along y, 2 m end to end
    btCapsuleShapeX lying(0.2f, 1.0f);   // along x
    // Bullet takes half extents, so this box measures 2 by 1 by 4 with its top face at y = 0.5.
    btBoxShape box({1, 0.5f, 2});
    box.setMargin(0);  // the same sharp box for GJK and for the routine
    struct Case {
        const char* name;
        const btConvexShape* a;
        btTransform ta;
        const btConvexShape* b;
        btTransform tb;
        bool touching;        // within the threshold
        btScalar tolerance;   // on the distance and the point (EPA is approximate inside)
    };
    // Two examples of the distances at stake. The ball over the top face has its centre at 0.76,
    // which leaves 0.76 - 0.5 - 0.25 = 0.01. The ball inside near the -z face is 0.1 from that
    // face and must leave through it, which gives -(0.1 + 0.25) = -0.35.
    const Case cases[] = {
        {"ball over the box's top face", &ball, Pose({0.3f, 0.5f + 0.25f + 0.01f, 0.4f}), &box,
         Pose({0, 0, 0}), true, 1e-4f},
        {"ball sunk into the top face", &ball, Pose({0.3f, 0.5f + 0.15f, 0.4f}), &box,
         Pose({0, 0, 0}), true, 1e-3f},
        {"ball past an edge", &ball, Pose({1.1f, 0.6f, 0.0f}), &box, Pose({0, 0, 0}), true, 1e-4f},
        {"ball past a corner", &ball, Pose({1.1f, 0.6f, 2.1f}), &box, Pose({0, 0, 0}), true, 1e-4f},
        {"ball's centre inside the box, near the -z face", &ball, Pose({0.2f, 0.1f, -1.9f}), &box,
         Pose({0, 0, 0}), true, 1e-3f},
        {"box first, ball beside its +x face", &box, Pose({0, 0, 0}), &ball,
         Pose({1.0f + 0.25f + 0.01f, 0.1f, 0.3f}), true, 1e-4f},
        {"ball on a turned box", &ball, Pose({0.2f, 0.68f, 0.1f}), &box,
         Pose({0.05f, -0.05f, 0}, 30, 10, -8), true, 1e-3f},
        {"ball clear of the box", &ball, Pose({3, 3, 3}), &box, Pose({0, 0, 0}), false, 0},
        {"ball against a capsule's side", &ball, Pose({0.3f + 0.25f + 0.01f, 0.2f, 0}), &upright,
         Pose({0, 0, 0}), true, 1e-4f},
        {"ball sunk into a capsule's cap", &ball, Pose({0.1f, 0.7f + 0.3f + 0.15f, 0}), &upright,
         Pose({0, 0, 0}), true, 1e-3f},
        {"capsule first, ball against it", &upright, Pose({0, 0, 0}, 0, 20, 0), &ball,
         Pose({-0.5f, -0.3f, 0.15f}), true, 1e-3f},
        {"capsules crossing apart", &upright, Pose({0, 0, 0}), &lying,
         Pose({0.0f, 0.2f, 0.3f + 0.2f + 0.01f}), true, 1e-4f},
        {"capsules crossing into each other", &upright, Pose({0, 0, 0}), &lying,
         Pose({0.0f, 0.2f, 0.3f + 0.2f - 0.1f}), true, 1e-3f},
        {"capsules end to end", &upright, Pose({0, 0, 0}), &lying,
         Pose({0.0f, 0.7f + 0.3f + 0.2f + 0.01f, 0}, 0, 0, 90), true, 1e-4f},
        {"turned capsules", &upright, Pose({0.1f, 0, 0}, 15, 25, 40), &lying,
         Pose({0.4f, 0.3f, -0.2f}, -35, 5, 12), true, 1e-3f},
        {"capsules clear of each other", &upright, Pose({0, 0, 0}), &lying, Pose({2, 0, 0}), false,
         0},
    };
    // A gap up to this size still counts as a contact, so the cases that are 0.01 apart must be
    // reported with a positive distance.
    const btScalar threshold = 0.02f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundContact got;
        // Both solvers get the shapes in the same order, so the normal and the point belong to B
        // in both answers. The cases with the box or capsule first show that the routine keeps the
        // sides straight when the ball comes second.
        const bool found = RoundContacts(*c.a, c.ta, *c.b, c.tb, threshold, got);
        const Reference ref = Gjk(*c.a, c.ta, *c.b, c.tb);
        ASSERT_TRUE(ref.found);
        ASSERT_EQ(found, c.touching) << "GJK distance " << ref.distance;
        if (!found) {
            // The routine's refusal is checked against the reference as well: the gap really is
            // wider than the threshold.
            EXPECT_GT(ref.distance, threshold);
            continue;
        }
        EXPECT_NEAR(got.normalOnB.length(), 1.0f, 1e-5f);
        EXPECT_NEAR(got.distance, ref.distance, c.tolerance);
        // For unit vectors this allows about 2.5 degrees between the normals and rejects a flipped
        // one.
        EXPECT_GT(got.normalOnB.dot(ref.normalOnB), 0.999f);
        // The point may be off by ten times as much as the distance: 1 mm for a tolerance of 1e-4,
        // 1 cm for 1e-3.
        EXPECT_LT((got.pointOnB - ref.pointOnB).length(), 10 * c.tolerance);
    }
}

// Segments that meet exactly give no direction of their own: the routine still gives a unit
// normal and the full overlap, not a NaN.
TEST(RoundCollision, CoincidentCoresStillPushApart) {
    btSphereShape ball(0.25f);
    btCapsuleShape upright(0.3f, 1.4f);
    btCapsuleShapeX lying(0.2f, 1.0f);
    btBoxShape box({1, 0.5f, 2});
    box.setMargin(0);
    struct Case {
        const char* name;
        const btConvexShape* a;
        const btConvexShape* b;
        btTransform tb;
        btScalar distance;
    };
    // With no gap between the cores, the distance is minus the sum of the radii: 0.25 + 0.3, 0.3 +
    // 0.2 and 0.3 + 0.3. At the box's centre the nearest faces are 0.5 away along y, and the
    // ball's radius makes it 0.75.
    const Case cases[] = {
        {"ball centred on a capsule's core", &ball, &upright, Pose({0, 0.2f, 0}), -0.55f},
        {"capsule cores crossing", &upright, &lying, Pose({0, 0.1f, 0}), -0.5f},
        {"parallel capsule cores overlapping", &upright, &upright, Pose({0, 0.3f, 0}), -0.6f},
        {"ball at the box's centre", &ball, &box, Pose({0, 0, 0}), -0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundContact got;
        ASSERT_TRUE(RoundContacts(*c.a, Pose({0, 0, 0}), *c.b, c.tb, 0.02f, got));
        // Only the length is checked, since several directions are equally right: a ball at the
        // box's centre may leave upwards or downwards.
        EXPECT_NEAR(got.normalOnB.length(), 1.0f, 1e-5f);
        EXPECT_NEAR(got.distance, c.distance, 1e-4f);
        EXPECT_TRUE(std::isfinite(got.pointOnB.x()) && std::isfinite(got.pointOnB.y()) &&
                    std::isfinite(got.pointOnB.z()));
    }
}

// In a world: a ball settles on a crate and on a lying capsule at the height their surfaces give,
// a ball rolled off a crate's edge falls past it, and a capsule dropped across another comes to
// rest on it; all of them go to sleep.
TEST(RoundCollision, BodiesComeToRestAndRollOff) {
    using namespace physics_test;
    PhysicsScene p;
    p.Floor();
    SceneObject* crate = p.scene.CreateObject("Crate");
    crate->GetTransform().SetPosition({0, 0.5f, 0});
    // A crate without a RigidBody is static scenery; its top is at y = 1 and its edge at x = 1.
    crate->AddComponent<BoxCollider>()->size = {2, 1, 2};
    SceneObject* onCrate = p.Ball("OnCrate", {0.2f, 1.6f, 0.3f}, 0.25f);
    // Starts 1 cm above the crate's top and 0.4 m from its edge, so 3 m/s carries it over quickly.
    SceneObject* rolled = p.Ball("Rolled", {0.6f, 1.26f, -0.5f}, 0.25f);
    Body(rolled)->SetVelocity({3, 0, 0});
    SceneObject* log = p.scene.CreateObject("Log");
    log->GetTransform().SetPosition({5, 0.3f, 0});
    auto* lc = log->AddComponent<CapsuleCollider>();
    lc->radius = 0.3f;
    lc->height = 3.0f;
    // The log lies along z with its centre one radius above the floor, so its highest line is at y
    // = 0.6.
    lc->direction = 2;
    SceneObject* onLog = p.Ball("OnLog", {5, 1.5f, 0.2f}, 0.25f);
    // A ball on top of a round log is balanced on a ridge, and the slightest push would roll it
    // off. Holding x and z leaves only the height to settle.
    Body(onLog)->SetConstraints(FreezePositionX | FreezePositionZ);
    SceneObject* across = p.scene.CreateObject("Across");
    across->GetTransform().SetPosition({5, 1.2f, -1});
    auto* ac = across->AddComponent<CapsuleCollider>();
    ac->radius = 0.2f;
    ac->height = 2.0f;
    // Lies along x, at right angles to the log, and its z of -1 is still over the log's straight
    // part, which ends at 1.2 from the middle.
    ac->direction = 0;
    auto* ab = across->AddComponent<RigidBody>();
    // With turning and sideways motion frozen, the capsule can only move up and down, so its rest
    // height depends on the contact distance alone.
    ab->constraints = FreezeRotation | FreezePositionX | FreezePositionZ;

    p.Step(300);  // 6 s
    EXPECT_NEAR(Pos(onCrate).y, 1.25f, 0.005f);
    // The log's centre height, its radius and the ball's radius add up to 0.85; with the capsule's
    // radius of 0.2 below, the sum is 0.8.
    EXPECT_NEAR(Pos(onLog).y, 0.3f + 0.3f + 0.25f, 0.005f);
    EXPECT_NEAR(Pos(across).y, 0.3f + 0.3f + 0.2f, 0.005f);
    EXPECT_NEAR(Pos(rolled).y, 0.25f, 0.01f) << "rolled off the crate onto the floor";
    // Resting at floor height is not enough: the ball must also have ended beyond the crate's
    // edge.
    EXPECT_GT(Pos(rolled).x, 1.0f);
    for (SceneObject* o : {onCrate, onLog, across})
        EXPECT_TRUE(Body(o)->IsSleeping()) << o->Name();
}
