// The contact routines' way of adding a point against Bullet's own: two manifolds of the same pair
// are fed the same contacts, from either side, near held points and away from them, past the
// breaking distance and into a full manifold, with solver impulses and pose changes between
// them; every field of every point must stay the same to the bit.

#include "engine/physics/ManifoldAlgorithm.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "BitRecord.h"

namespace {

using physics_test::Put;
using physics_test::Record;

Record Points(const btPersistentManifold& m) {
    Record r;
    Put(r, m.getNumContacts());
    for (int i = 0; i < m.getNumContacts(); ++i) {
        const btManifoldPoint& p = m.getContactPoint(i);
        for (const btVector3* v : {&p.m_localPointA, &p.m_localPointB, &p.m_positionWorldOnA,
                                   &p.m_positionWorldOnB, &p.m_normalWorldOnB,
                                   &p.m_lateralFrictionDir1, &p.m_lateralFrictionDir2})
            Put(r, *v);
        for (btScalar s : {p.m_distance1, p.m_combinedFriction, p.m_combinedRollingFriction,
                           p.m_combinedSpinningFriction, p.m_combinedRestitution,
                           p.m_appliedImpulse, p.m_prevRHS, p.m_appliedImpulseLateral1,
                           p.m_appliedImpulseLateral2, p.m_contactMotion1, p.m_contactMotion2,
                           p.m_contactCFM, p.m_contactERP, p.m_frictionCFM})
            Put(r, s);
        for (int k : {p.m_partId0, p.m_partId1, p.m_index0, p.m_index1, p.m_contactPointFlags,
                      p.m_lifeTime})
            Put(r, k);
        Put(r, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p.m_userPersistentData)));
    }
    return r;
}

}  // namespace

TEST(ManifoldAlgorithm, AddsContactsAsBulletDoesToTheBit) {
    btSphereShape shape(0.5f);
    btCollisionObject a, b;
    a.setCollisionShape(&shape);
    b.setCollisionShape(&shape);
    a.setFriction(0.7f);
    b.setFriction(0.45f);
    a.setRestitution(0.3f);
    b.setRestitution(0.8f);
    a.setRollingFriction(0.05f);
    b.setRollingFriction(0.11f);
    a.setSpinningFriction(0.02f);
    b.setSpinningFriction(0.07f);
    btQuaternion qa, qb;
    qa.setEulerZYX(0.3f, 1.1f, -0.4f);
    qb.setEulerZYX(-0.7f, 0.2f, 2.5f);
    a.setWorldTransform(btTransform(qa, {1.5f, 0.2f, -3}));
    b.setWorldTransform(btTransform(qb, {1.1f, -0.4f, -2.6f}));

    const btScalar breaking = 0.02f;
    btPersistentManifold bullet(&a, &b, 0, breaking, breaking);
    btPersistentManifold ours(&a, &b, 0, breaking, breaking);

    std::mt19937 rng(17);
    std::uniform_real_distribution<float> unit(-1, 1);
    const btVector3 spots[] = {{1.3f, 0, -2.8f}, {1.0f, 0.3f, -2.5f}, {1.6f, -0.2f, -3.1f},
                               {1.2f, -0.1f, -2.6f}};
    int user[4] = {};
    int replaced = 0, added = 0, full = 0;
    for (int step = 0; step < 4000; ++step) {
        if (step == 3000) a.setCollisionFlags(btCollisionObject::CF_HAS_FRICTION_ANCHOR);
        // What the solver and others leave on the held points: a replacement keeps the
        // impulses and the user's data, and starts the rest afresh.
        for (int i = 0; i < bullet.getNumContacts(); ++i) {
            const btScalar impulse = 0.5f + unit(rng);
            const btScalar lateral = 0.1f * unit(rng);
            for (btPersistentManifold* m : {&bullet, &ours}) {
                btManifoldPoint& p = m->getContactPoint(i);
                p.m_appliedImpulse = impulse;
                p.m_appliedImpulseLateral1 = lateral;
                p.m_appliedImpulseLateral2 = -impulse;
                p.m_prevRHS = -lateral;
                p.m_contactMotion1 = lateral;
                p.m_contactMotion2 = impulse;
                p.m_contactCFM = 0.25f;
                p.m_contactERP = 0.5f;
                p.m_frictionCFM = 0.125f;
                p.m_contactPointFlags = BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
                p.m_userPersistentData = &user[i % 4];
            }
        }
        if (step % 9 == 8) {
            // The bodies move a little: the held points are brought up to date and some go.
            btTransform t = b.getWorldTransform();
            t.getOrigin() += btVector3(unit(rng), unit(rng), unit(rng)) * 0.01f;
            b.setWorldTransform(t);
            bullet.refreshContactPoints(a.getWorldTransform(), b.getWorldTransform());
            ours.refreshContactPoints(a.getWorldTransform(), b.getWorldTransform());
        }
        const bool swap = rng() % 2;
        btCollisionObjectWrapper wa(nullptr, &shape, &a, a.getWorldTransform(), -1, -1);
        btCollisionObjectWrapper wb(nullptr, &shape, &b, b.getWorldTransform(), -1, -1);
        btManifoldResult rb(swap ? &wb : &wa, swap ? &wa : &wb);
        btManifoldResult ro(swap ? &wb : &wa, swap ? &wa : &wb);
        const int part0 = static_cast<int>(rng() % 3) - 1, index0 = static_cast<int>(rng() % 5) - 1;
        const int part1 = static_cast<int>(rng() % 3) - 1, index1 = static_cast<int>(rng() % 5) - 1;
        for (btManifoldResult* r : {&rb, &ro}) {
            r->setShapeIdentifiersA(part0, index0);
            r->setShapeIdentifiersB(part1, index1);
        }
        rb.setPersistentManifold(&bullet);
        ro.setPersistentManifold(&ours);

        btVector3 normal(unit(rng), unit(rng), unit(rng));
        if (normal.length2() < 1e-4f) normal.setValue(0, 1, 0);
        normal.normalize();
        // Mostly near a spot a point may already hold, now and then anywhere about the pair.
        const btVector3 point =
            rng() % 5 ? spots[rng() % 4] + btVector3(unit(rng), unit(rng), unit(rng)) * 0.004f
                      : btVector3(1.3f, 0, -2.8f) + btVector3(unit(rng), unit(rng), unit(rng)) * 0.3f;
        const btScalar depth = 0.035f * unit(rng) - 0.005f;

        btManifoldPoint probe;
        probe.m_localPointA = a.getWorldTransform().invXform(point + normal * depth);
        const bool replacing = bullet.getCacheEntry(probe) >= 0;
        const int before = bullet.getNumContacts();
        rb.addContactPoint(normal, point, depth);
        engine::detail::AddContact(ro, normal, point, depth);
        ASSERT_EQ(Points(bullet), Points(ours)) << "at step " << step;
        if (depth <= breaking) {
            if (replacing) ++replaced;
            else if (before == 4) ++full;
            else ++added;
        }
    }
    // Each way a point can go in was taken many times.
    EXPECT_GT(replaced, 300) << replaced << " " << added << " " << full;
    EXPECT_GT(added, 50);
    EXPECT_GT(full, 300);
}
