// The compound routine against Bullet's own: two worlds, alike but for it, play the same pile of
// compound bodies and must hold the same poses, manifolds and contact points, to the bit, in the
// same order, at every step.

#include "engine/physics/CompoundCollision.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/physics/CapsuleBoxCollision.h"
#include "engine/physics/RoundCollision.h"

#include "BitRecord.h"

namespace {

using physics_test::Put;
using physics_test::Record;

// The angles are radians: yaw turns about Y, pitch about X and roll about Z. They are passed as
// roll, yaw, pitch because setEulerZYX takes its angles in Z, Y, X order.
btTransform Pose(btVector3 at, btScalar yaw = 0, btScalar pitch = 0, btScalar roll = 0) {
    btQuaternion q;
    q.setEulerZYX(roll, yaw, pitch);
    return btTransform(q, at);
}

// A world like the game's: its own capsule-box and round routines, and the compound one or not.
struct World {
    explicit World(bool ours) {
        engine::detail::RegisterCapsuleBox(dispatcher);
        engine::detail::RegisterRoundPairs(dispatcher);
        if (ours) engine::detail::RegisterCompound(dispatcher);
        world.setGravity({0, -9.81f, 0});
    }
    ~World() {
        // The bodies are destroyed before the world, being declared after it, so they must leave
        // it here or it would keep dangling pointers. Counting down keeps the indexes still to
        // visit valid as the array shrinks.
        for (int i = world.getNumCollisionObjects() - 1; i >= 0; --i)
            world.removeCollisionObject(world.getCollisionObjectArray()[i]);
    }

    btCompoundShape* Compound() {
        // False means no tree over the children; the second test builds a compound with one for
        // itself.
        compounds.push_back(std::make_unique<btCompoundShape>(false, 1));
        return compounds.back().get();
    }
    // Owns the shape, since neither a compound nor a body owns what it points to. One shape may
    // therefore hang in many compounds.
    template <class Shape, class... Args>
    Shape* Make(Args... args) {
        shapes.push_back(std::make_unique<Shape>(args...));
        return static_cast<Shape*>(shapes.back().get());
    }
    btRigidBody* Add(btCollisionShape* shape, const btTransform& at, btScalar mass) {
        btVector3 inertia(0, 0, 0);
        // Mass 0 makes a static body, which keeps zero inertia. A compound's inertia comes from
        // the children it has at this moment, so they must be attached before Add.
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        bodies.push_back(std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, shape, inertia)));
        btRigidBody* body = bodies.back().get();
        // With no motion state the body starts at identity, so the pose is set by hand, and before
        // addRigidBody so that the broadphase gets its bounds in the right place.
        body->setWorldTransform(at);
        body->setInterpolationWorldTransform(at);
        body->setFriction(0.6f);
        body->setRestitution(0.3f);
        world.addRigidBody(body);
        return body;
    }
    // Pointers differ between two worlds but places in build order match, so a body is recorded by
    // its index. An object not found gives -1.
    int IndexOf(const btCollisionObject* o) const {
        for (int i = 0; i < static_cast<int>(bodies.size()); ++i)
            if (bodies[static_cast<std::size_t>(i)].get() == o) return i;
        return -1;
    }
    // Flattens what the worlds must agree on into one row: the poses and velocities of the bodies,
    // then the manifolds with their points. Manifolds go in as the dispatcher lists them,
    // unsorted, so a pair made in another order counts as a difference.
    Record Snapshot() {
        Record r;
        for (auto& b : bodies) {
            const btTransform& t = b->getWorldTransform();
            Put(r, t.getOrigin());
            for (int i = 0; i < 3; ++i) Put(r, t.getBasis()[i]);
            Put(r, b->getLinearVelocity());
            Put(r, b->getAngularVelocity());
        }
        const int n = dispatcher.getNumManifolds();
        r.push_back(static_cast<std::uint32_t>(n));
        for (int i = 0; i < n; ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            r.push_back(static_cast<std::uint32_t>(IndexOf(m->getBody0())));
            r.push_back(static_cast<std::uint32_t>(IndexOf(m->getBody1())));
            r.push_back(static_cast<std::uint32_t>(m->getNumContacts()));
            for (int k = 0; k < m->getNumContacts(); ++k) {
                const btManifoldPoint& p = m->getContactPoint(k);
                Put(r, p.m_localPointA);
                Put(r, p.m_localPointB);
                Put(r, p.m_normalWorldOnB);
                Put(r, p.getDistance());
                Put(r, p.getAppliedImpulse());
                r.push_back(static_cast<std::uint32_t>(p.getLifeTime()));
                r.push_back(static_cast<std::uint32_t>(p.m_index0));
                r.push_back(static_cast<std::uint32_t>(p.m_index1));
                r.push_back(static_cast<std::uint32_t>(p.m_partId0));
                r.push_back(static_cast<std::uint32_t>(p.m_partId1));
            }
        }
        return r;
    }
    // Manifolds holding contacts between two compounds, and between a compound and another shape.
    void CountTouching(int& compoundPairs, int& mixedPairs) const {
        // Adds to the caller's totals without clearing them, so over many steps a pair that stays
        // in touch counts once a step.
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            if (m->getNumContacts() == 0) continue;
            const bool c0 = m->getBody0()->getCollisionShape()->isCompound();
            const bool c1 = m->getBody1()->getCollisionShape()->isCompound();
            compoundPairs += c0 && c1;
            mixedPairs += c0 != c1;
        }
    }

    // Order matters here: the dispatcher and the world take the addresses of members above them,
    // and destruction runs upwards, so bodies go before their shapes and the world before its
    // dispatcher and broadphase.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCompoundShape>> compounds;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
};

// A pile of limp-body-like bones (one child off the origin), dumbbells of several children, plain
// shapes and static compounds, dropped onto a floor and onto each other. Mid-way one compound
// gains a child and another loses one, so the routines must follow a compound that changes.
void Build(World& w, std::vector<btCompoundShape*>& changing) {
    // The floor's top lies at y = -0.5 + 0.5 = 0. The order of the Add calls fixes each body's
    // index in the records.
    w.Add(w.Make<btBoxShape>(btVector3(20, 0.5f, 20)), Pose({0, -0.5f, 0}), 0);
    btCompoundShape* ramp = w.Compound();
    ramp->addChildShape(Pose({0, 0.2f, 0}, 0, 0, 0.3f), w.Make<btBoxShape>(btVector3(2, 0.2f, 1)));
    ramp->addChildShape(Pose({2.5f, 0.4f, 0}), w.Make<btBoxShape>(btVector3(0.5f, 0.4f, 1)));
    w.Add(ramp, Pose({4, 0, 0}, 0.4f), 0);

    btCollisionShape* childShapes[] = {
        w.Make<btSphereShape>(0.2f),          w.Make<btCapsuleShape>(0.15f, 0.5f),
        w.Make<btBoxShape>(btVector3(0.2f, 0.1f, 0.3f)), w.Make<btCapsuleShapeX>(0.1f, 0.4f),
        w.Make<btCapsuleShapeZ>(0.12f, 0.3f),
    };
    for (int i = 0; i < 24; ++i) {
        btCompoundShape* bone = w.Compound();
        const btScalar f = static_cast<btScalar>(i);
        bone->addChildShape(Pose({0.05f * (i % 3), 0.2f, -0.03f * (i % 4)}, 0.3f * f, 0.2f * f),
                            childShapes[i % 5]);
        // Odd bones are shifted 3.5 along x, over the ramp, and each bone starts 0.35 above the
        // last. Bone 5 lands at x = -1.5 + 2.25 + 3.5 = 4.25, y = 0.4 + 1.75 = 2.15, z = 0.3.
        w.Add(bone, Pose({-1.5f + 0.45f * (i % 6) + 3.5f * (i % 2), 0.4f + 0.35f * f, 0.3f * (i % 4)},
                         0.7f * f, 0.4f * f, 0.1f * f),
              1.0f + 0.1f * f);
        // The test picks by position: the bone must come first in changing and the dumbbell
        // second.
        if (i == 5) changing.push_back(bone);
    }
    for (int i = 0; i < 4; ++i) {
        btCompoundShape* dumbbell = w.Compound();
        dumbbell->addChildShape(Pose({-0.4f, 0, 0}), childShapes[0]);
        dumbbell->addChildShape(Pose({0.4f, 0, 0}), childShapes[2]);
        // The quarter turn lays the capsule along x. Its half length is 0.25 + 0.15 = 0.4, so it
        // reaches the centres of the sphere and the box.
        dumbbell->addChildShape(Pose({0, 0, 0}, 0, 0, SIMD_HALF_PI), childShapes[1]);
        // The last has more children than the routine keeps in place: it loses one later.
        if (i == 3) {
            dumbbell->addChildShape(Pose({0, 0.3f, 0.2f}), childShapes[3]);
            dumbbell->addChildShape(Pose({0, -0.3f, -0.2f}, 0.5f), childShapes[4]);
        }
        w.Add(dumbbell, Pose({0.6f * i, 3 + 1.1f * i, 0.2f}, 0.5f * i, 0, 0.2f), 2.0f);
        if (i == 3) changing.push_back(dumbbell);
    }
    w.Add(w.Make<btSphereShape>(0.3f), Pose({0.3f, 9, 0.1f}), 1);
    w.Add(w.Make<btCapsuleShape>(0.25f, 1.0f), Pose({1.0f, 10, 0.3f}, 0, 0.8f), 3);
    w.Add(w.Make<btBoxShape>(btVector3(0.3f, 0.3f, 0.3f)), Pose({4.2f, 3, 0}), 2);
}

}  // namespace

TEST(CompoundCollision, GivesBulletsContactsToTheBit) {
    World bullet(false), ours(true);
    std::vector<btCompoundShape*> changeBullet, changeOurs;
    Build(bullet, changeBullet);
    Build(ours, changeOurs);
    int compoundPairs = 0, mixedPairs = 0;
    for (int step = 0; step < 300; ++step) {
        if (step == 80) {
            // A child more on a bone, a child fewer on a dumbbell.
            for (auto* changes : {&changeBullet, &changeOurs}) {
                btCompoundShape* bone = (*changes)[0];
                // The bone hangs its own sphere a second time, so one shape serves two children.
                // The dumbbell drops child 1, its box; Bullet moves the last child into the gap,
                // so the order changes as well as the count, from 5 to 4.
                bone->addChildShape(Pose({0, -0.15f, 0}), bone->getChildShape(0));
                (*changes)[1]->removeChildShapeByIndex(1);
            }
            // The dispatcher skips a pair in which neither body is active, so the bodies are woken
            // to make the changed shapes meet their neighbours in this very step.
            for (World* w : {&bullet, &ours})
                for (auto& b : w->bodies) b->activate(true);
        }
        // With 0 substeps Bullet takes exactly one step of the given time, with no interpolation
        // of poses. The 300 steps make 5 seconds.
        bullet.world.stepSimulation(btScalar(1) / 60, 0, btScalar(1) / 60);
        ours.world.stepSimulation(btScalar(1) / 60, 0, btScalar(1) / 60);
        const Record a = bullet.Snapshot();
        const Record b = ours.Snapshot();
        ASSERT_EQ(a, b) << "the worlds part at step " << step;
        ours.CountTouching(compoundPairs, mixedPairs);
    }
    // The pile really had compounds touching each other and other shapes.
    EXPECT_GT(compoundPairs, 100);
    EXPECT_GT(mixedPairs, 100);
}

TEST(CompoundCollision, TakesCompoundPairsInBothOrdersAndLeavesTreesToBullet) {
    World w(true);
    btCompoundShape* plain = w.Compound();
    plain->addChildShape(Pose({0, 0.1f, 0}), w.Make<btSphereShape>(0.2f));
    w.compounds.push_back(std::make_unique<btCompoundShape>(true, 1));
    btCompoundShape* treed = w.compounds.back().get();
    treed->addChildShape(Pose({0, 0.1f, 0}), w.Make<btSphereShape>(0.2f));
    btRigidBody* a = w.Add(plain, Pose({0, 0, 0}), 1);
    btRigidBody* b = w.Add(w.Make<btSphereShape>(0.3f), Pose({0, 0.3f, 0}), 1);
    btRigidBody* c = w.Add(treed, Pose({0, 0.5f, 0}), 1);
    // When both are compounds the first decides: plain then treed is ours, treed then plain is
    // Bullet's. When only one is a compound, it decides from either side.
    struct Case {
        const btCollisionObject* first;
        const btCollisionObject* second;
        bool ours;
    } cases[] = {
        {a, b, true}, {b, a, true}, {a, a, true}, {c, b, false}, {b, c, false}, {c, a, false},
        {a, c, true},
    };
    for (const Case& k : cases) {
        btCollisionObjectWrapper w0(nullptr, k.first->getCollisionShape(), k.first,
                                    k.first->getWorldTransform(), -1, -1);
        btCollisionObjectWrapper w1(nullptr, k.second->getCollisionShape(), k.second,
                                    k.second->getWorldTransform(), -1, -1);
        btCollisionAlgorithm* algo =
            w.dispatcher.findAlgorithm(&w0, &w1, nullptr, BT_CONTACT_POINT_ALGORITHMS);
        ASSERT_NE(algo, nullptr);
        EXPECT_EQ(dynamic_cast<engine::detail::CompoundCollisionAlgorithm*>(algo) != nullptr,
                  k.ours)
            << w.IndexOf(k.first) << " with " << w.IndexOf(k.second);
        // The algorithm was built in place in the dispatcher's memory, so delete won't do: its
        // destructor is run by hand, and only then is the memory handed back.
        algo->~btCollisionAlgorithm();
        w.dispatcher.freeCollisionAlgorithm(algo);
    }
}
