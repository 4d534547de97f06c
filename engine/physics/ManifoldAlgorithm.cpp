// AddContact is an altered copy of Bullet's btManifoldResult::addContactPoint.
// Bullet's notice, which goes with it, is in BulletNotice.txt beside this file.

#include "engine/physics/ManifoldAlgorithm.h"

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

namespace engine::detail {

namespace {

// The result's part and child indices, which it keeps to itself.
struct ResultIds : btManifoldResult {
    // C++ allows a pointer to a protected member to be formed only through the derived class. Its
    // type still belongs to btManifoldResult, so AddContact can apply it to a plain result that is
    // not a ResultIds.
    static constexpr int btManifoldResult::*kPart0 = &ResultIds::m_partId0;
    static constexpr int btManifoldResult::*kPart1 = &ResultIds::m_partId1;
    static constexpr int btManifoldResult::*kIndex0 = &ResultIds::m_index0;
    static constexpr int btManifoldResult::*kIndex1 = &ResultIds::m_index1;
};

// Either flag on either body sends the contact through Bullet's own addContactPoint.
constexpr int kOwnPath = btCollisionObject::CF_HAS_CONTACT_STIFFNESS_DAMPING |
                         btCollisionObject::CF_HAS_FRICTION_ANCHOR;

}  // namespace

// Bullet's addContactPoint, altered to write a replacing point in place.
void AddContact(btManifoldResult& result, const btVector3& normalOnB, const btVector3& pointOnB,
                btScalar depth) {
    btPersistentManifold* manifold = result.getPersistentManifold();
    // depth is a signed distance, negative when the bodies overlap. With a threshold of 0.02, a
    // gap of 0.03 is dropped, while 0.01 and -0.01 go on.
    if (depth > manifold->getContactBreakingThreshold()) return;
    const btCollisionObject* body0 = result.getBody0Internal();
    const btCollisionObject* body1 = result.getBody1Internal();
    // This has to come before the manifold is touched, since Bullet's call does the whole job
    // itself from the same arguments.
    if (gContactAddedCallback || gContactStartedCallback ||
        ((body0->getCollisionFlags() | body1->getCollisionFlags()) & kOwnPath)) {
        result.addContactPoint(normalOnB, pointOnB, depth);
        return;
    }
    // The manifold may hold the pair in the opposite order to the result. Local points, part ids
    // and child indices follow the manifold's order; the normal and the world points are stored as
    // given.
    const bool swapped = manifold->getBody0() != body0;
    // With pointOnB at the origin, normal (0, 1, 0) and depth -0.1, pointA is (0, -0.1, 0), which
    // lies inside B.
    const btVector3 pointA = pointOnB + normalOnB * depth;
    btVector3 localA;
    btVector3 localB;
    if (swapped) {
        localA = body1->getWorldTransform().invXform(pointA);
        localB = body0->getWorldTransform().invXform(pointOnB);
    } else {
        localA = body0->getWorldTransform().invXform(pointA);
        localB = body1->getWorldTransform().invXform(pointOnB);
    }

    // The held point nearest the new one on the first body, within the breaking distance.
    int index = -1;
    {
        const btScalar breaking = manifold->getContactBreakingThreshold();
        // Compared as squares, to spare a root. With a breaking distance of 0.02 the limit starts
        // at 0.0004; a point 0.01 away (0.0001) matches and becomes the new limit. The strict test
        // leaves out a point exactly at the limit and gives a tie to the earlier one. An empty
        // manifold leaves index at -1.
        btScalar shortest = breaking * breaking;
        for (int i = 0; i < manifold->getNumContacts(); ++i) {
            const btVector3 diff = manifold->getContactPoint(i).m_localPointA - localA;
            const btScalar d2 = diff.dot(diff);
            if (d2 < shortest) {
                shortest = d2;
                index = i;
            }
        }
    }

    // The callbacks get the bodies in the result's order, even when the manifold's is swapped.
    const btScalar friction = gCalculateCombinedFrictionCallback(body0, body1);
    const btScalar restitution = gCalculateCombinedRestitutionCallback(body0, body1);
    const btScalar rolling = gCalculateCombinedRollingFrictionCallback(body0, body1);
    const btScalar spinning = gCalculateCombinedSpinningFrictionCallback(body0, body1);
    const int part0 = result.*ResultIds::kPart0;
    const int part1 = result.*ResultIds::kPart1;
    const int index0 = result.*ResultIds::kIndex0;
    const int index1 = result.*ResultIds::kIndex1;

    if (index < 0) {
        // Nothing held is near enough, so this is a new point, with no impulses carried over from
        // an earlier step.
        btManifoldPoint point(localA, localB, normalOnB, depth);
        point.m_positionWorldOnA = pointA;
        point.m_positionWorldOnB = pointOnB;
        point.m_combinedFriction = friction;
        point.m_combinedRestitution = restitution;
        point.m_combinedRollingFriction = rolling;
        point.m_combinedSpinningFriction = spinning;
        btPlaneSpace1(point.m_normalWorldOnB, point.m_lateralFrictionDir1,
                      point.m_lateralFrictionDir2);
        point.m_partId0 = swapped ? part1 : part0;
        point.m_partId1 = swapped ? part0 : part1;
        point.m_index0 = swapped ? index1 : index0;
        point.m_index1 = swapped ? index0 : index1;
        manifold->addManifoldPoint(point);
        return;
    }

    // Bullet's replacement keeps the point's solver state (its impulses and their cache) and its
    // age, and takes everything else from the new point.
    btManifoldPoint& point = manifold->getContactPoint(index);
    point.m_localPointA = localA;
    point.m_localPointB = localB;
    point.m_positionWorldOnB = pointOnB;
    point.m_positionWorldOnA = pointA;
    point.m_normalWorldOnB = normalOnB;
    point.m_distance1 = depth;
    point.m_combinedFriction = friction;
    point.m_combinedRollingFriction = rolling;
    point.m_combinedSpinningFriction = spinning;
    point.m_combinedRestitution = restitution;
    point.m_partId0 = swapped ? part1 : part0;
    point.m_partId1 = swapped ? part0 : part1;
    point.m_index0 = swapped ? index1 : index0;
    point.m_index1 = swapped ? index0 : index1;
    // Flags, motions and softness values go back to zero, as in a newly built point, so none left
    // from the replaced contact reaches the solver.
    point.m_contactPointFlags = 0;
    point.m_contactMotion1 = 0;
    point.m_contactMotion2 = 0;
    point.m_contactCFM = 0;
    point.m_contactERP = 0;
    point.m_frictionCFM = 0;
    // btPlaneSpace1 writes only x, y and z. Starting from zero vectors and assigning them whole
    // also clears the fourth component, which would otherwise keep what the held point had.
    btVector3 dir1(0, 0, 0);
    btVector3 dir2(0, 0, 0);
    btPlaneSpace1(point.m_normalWorldOnB, dir1, dir2);
    point.m_lateralFrictionDir1 = dir1;
    point.m_lateralFrictionDir2 = dir2;
}

}  // namespace engine::detail
