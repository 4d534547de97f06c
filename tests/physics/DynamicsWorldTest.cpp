// The world's own box updates against Bullet's: two worlds, alike but for them, play the same
// scene of bodies flying, falling asleep, waking, carried and teleported, and must hold the same
// poses, broadphase boxes, stage lists, pairs and contacts, in the same order, at every step.

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/physics/PhysicsInternal.h"

#include "BitRecord.h"

namespace {

using engine::detail::DynamicsWorld;
using physics_test::Put;
using physics_test::Record;

// One Bullet world together with the shapes and bodies it uses. `plain` only picks how boxes are
// updated, so two scenes built by the same calls differ in that alone.
struct Scene {
    explicit Scene(bool plain) {
        broadphase.setVelocityPrediction(DynamicsWorld::kPrediction);
        // Bullet then refreshes the boxes of active objects only, so a sleeping body's proxy is
        // left alone and can age into the fixed set.
        world.setForceUpdateAllAabbs(false);
        world.setGravity({0, -9.81f, 0});
        world.SetPlainAabbUpdates(plain);
    }
    ~Scene() {
        // The bodies are destroyed before the world, being declared after it, so they have to
        // leave it here. Going from the end keeps the indices still to come valid as the array
        // shrinks.
        for (int i = world.getNumCollisionObjects() - 1; i >= 0; --i)
            world.removeCollisionObject(world.getCollisionObjectArray()[i]);
    }
    template <class Shape, class... Args>
    Shape* Make(Args... args) {
        shapes.push_back(std::make_unique<Shape>(args...));
        return static_cast<Shape*>(shapes.back().get());
    }
    btRigidBody* Add(btCollisionShape* shape, btVector3 at, btScalar mass, bool kinematic = false) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        bodies.push_back(std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, shape, inertia)));
        btRigidBody* body = bodies.back().get();
        btTransform t(btQuaternion::getIdentity(), at);
        body->setWorldTransform(t);
        // Bullet derives a kinematic body's velocity from the difference between these two
        // transforms; left at the origin, this one would give a carried body a huge speed in its
        // first step.
        body->setInterpolationWorldTransform(t);
        if (kinematic) {
            body->setCollisionFlags(body->getCollisionFlags() |
                                    btCollisionObject::CF_KINEMATIC_OBJECT);
            // Has to come before addRigidBody, which puts static objects to sleep, and mass 0
            // makes this body static as well. Asleep, it would keep its old box however far it was
            // carried.
            body->setActivationState(DISABLE_DEACTIVATION);
        }
        world.addRigidBody(body);
        return body;
    }
    // Flattens the state into one list of words that is compared exactly, so the order of entries
    // counts as much as their values. Proxies are named by uid, since pointers differ between two
    // worlds while uids follow the order of adding.
    Record Snapshot() {
        Record r;
        for (auto& b : bodies) {
            Put(r, b->getWorldTransform().getOrigin());
            for (int i = 0; i < 3; ++i) Put(r, b->getWorldTransform().getBasis()[i]);
            Put(r, b->getLinearVelocity());
            r.push_back(static_cast<std::uint32_t>(b->getActivationState()));
            const auto* proxy = static_cast<const btDbvtProxy*>(b->getBroadphaseHandle());
            Put(r, proxy->m_aabbMin);
            Put(r, proxy->m_aabbMax);
            // The leaf's volume can be larger than the proxy's own box, with margin and prediction
            // added, and changes only when the tree is updated, so it can show a skipped or extra
            // update that the tight box hides.
            Put(r, proxy->leaf->volume.Mins());
            Put(r, proxy->leaf->volume.Maxs());
            r.push_back(static_cast<std::uint32_t>(proxy->stage));
        }
        for (int s = 0; s <= btDbvtBroadphase::STAGECOUNT; ++s) {
            for (const btDbvtProxy* p = broadphase.m_stageRoots[s]; p; p = p->links[1])
                r.push_back(static_cast<std::uint32_t>(p->getUid()));
            // Ends each list, so a proxy that changes lists can't go unnoticed: {3}, {4} gives 3,
            // end, 4, end, while {3, 4}, {} gives 3, 4, end, end.
            r.push_back(~0u);
        }
        r.push_back(broadphase.m_updates_call);
        r.push_back(static_cast<std::uint32_t>(broadphase.m_sets[0].m_leaves));
        r.push_back(static_cast<std::uint32_t>(broadphase.m_sets[1].m_leaves));
        const btOverlappingPairCache* pairs = broadphase.getOverlappingPairCache();
        for (int i = 0; i < pairs->getNumOverlappingPairs(); ++i) {
            const btBroadphasePair& p = pairs->getOverlappingPairArrayPtr()[i];
            r.push_back(static_cast<std::uint32_t>(p.m_pProxy0->getUid()));
            r.push_back(static_cast<std::uint32_t>(p.m_pProxy1->getUid()));
        }
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            r.push_back(static_cast<std::uint32_t>(m->getBody0()->getBroadphaseHandle()->getUid()));
            r.push_back(static_cast<std::uint32_t>(m->getBody1()->getBroadphaseHandle()->getUid()));
            for (int k = 0; k < m->getNumContacts(); ++k) {
                Put(r, m->getContactPoint(k).m_localPointA);
                Put(r, m->getContactPoint(k).getDistance());
            }
        }
        return r;
    }

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
};

void Build(Scene& s, std::vector<btRigidBody*>& carried, btRigidBody*& sleeper,
           btRigidBody*& jumper) {
    s.Add(s.Make<btBoxShape>(btVector3(30, 0.5f, 30)), {0, -0.5f, 0}, 0);
    for (int i = 0; i < 4; ++i) {
        const btScalar side = i < 2 ? -12.0f : 12.0f;
        const btVector3 half = i % 2 ? btVector3(0.5f, 2, 12) : btVector3(12, 2, 0.5f);
        s.Add(s.Make<btBoxShape>(half), i % 2 ? btVector3(side, 2, 0) : btVector3(0, 2, side), 0);
    }
    btCollisionShape* shapes[] = {s.Make<btSphereShape>(0.3f), s.Make<btBoxShape>(btVector3(0.3f, 0.2f, 0.4f)),
                                  s.Make<btCapsuleShape>(0.25f, 1.0f)};
    for (int i = 0; i < 36; ++i) {
        const btScalar f = static_cast<btScalar>(i);
        btRigidBody* b = s.Add(shapes[i % 3], {-8 + 0.5f * (i % 30), 0.5f + 0.4f * f, -3 + 0.3f * (i % 7)}, 1);
        // A few fly fast enough to outrun their boxes, the rest roll about or settle.
        const btScalar speed = i % 6 == 0 ? 25.0f : 3.0f;
        // Every sixth body is a sphere, as 6 is a multiple of 3, and at 25 it covers 0.5 in a step
        // of 1/50, more than its radius of 0.3.
        b->setLinearVelocity(btVector3(btSin(f), 0.2f, btCos(f)) * speed);
    }
    // Sleeper and jumper start at rest exactly on the floor, whose top is at 0: the box is 0.2 in
    // half height, the sphere 0.3 in radius.
    sleeper = s.Add(shapes[1], {4, 0.2f, 4}, 1);
    jumper = s.Add(shapes[0], {-4, 0.3f, 6}, 1);
    for (int i = 0; i < 3; ++i) carried.push_back(s.Add(shapes[i], {2.0f * i, 1.0f, -6}, 0, true));
}

}  // namespace

TEST(DynamicsWorld, BoxUpdatesLeaveTheBroadphaseAsBulletsDo) {
    Scene bullet(true), ours(false);
    std::vector<btRigidBody*> carriedB, carriedO;
    btRigidBody *sleeperB, *sleeperO, *jumperB, *jumperO;
    Build(bullet, carriedB, sleeperB, jumperB);
    Build(ours, carriedO, sleeperO, jumperO);
    int fixedSeen = 0, returns = 0;
    bool wasFixed = false;
    for (int step = 0; step < 600; ++step) {
        for (auto [carried, sleeper, jumper] :
             {std::tuple{&carriedB, sleeperB, jumperB}, std::tuple{&carriedO, sleeperO, jumperO}}) {
            // Carried bodies: one walks, one stands still, one now and then jumps far.
            for (std::size_t k = 0; k < carried->size(); ++k) {
                btTransform t = (*carried)[k]->getWorldTransform();
                if (k == 0) t.getOrigin() += btVector3(0.03f, 0, 0.01f);
                // Falls on steps 96, 193 and so on to 581, six jumps in all; 9 is far more than
                // the capsule's size, so its new box doesn't touch the old one.
                if (k == 2 && step % 97 == 96) t.getOrigin() += btVector3(0, 0, 9);
                (*carried)[k]->setWorldTransform(t);
            }
            // A body that falls asleep is woken by a push, another is put somewhere else.
            if (step == 300) {
                // A new velocity alone does not wake a sleeping body, and the step would pass it
                // over.
                sleeper->activate(true);
                sleeper->setLinearVelocity({0, 4, 1});
            }
            if (step % 150 == 149) {
                btTransform t = jumper->getWorldTransform();
                t.getOrigin() += btVector3(3, 1, -2);
                jumper->setWorldTransform(t);
                jumper->activate(true);
            }
        }
        // Zero substeps makes Bullet take the given time as exactly one step, with nothing carried
        // over to the next call.
        bullet.world.stepSimulation(btScalar(1) / 50, 0, btScalar(1) / 50);
        ours.world.stepSimulation(btScalar(1) / 50, 0, btScalar(1) / 50);
        ASSERT_EQ(bullet.Snapshot(), ours.Snapshot()) << "the worlds part at step " << step;
        // Reading one world is enough here, as the snapshots just matched and they hold each
        // body's stage.
        const bool fixed = static_cast<const btDbvtProxy*>(sleeperO->getBroadphaseHandle())->stage ==
                           btDbvtBroadphase::STAGECOUNT;
        fixedSeen += fixed;
        returns += wasFixed && !fixed;
        wasFixed = fixed;
    }
    // The sleeper went over to the fixed set and came back, as an idle body does.
    EXPECT_GT(fixedSeen, 10);
    EXPECT_GE(returns, 1);
}
