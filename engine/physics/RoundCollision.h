#pragma once

// Contacts of a sphere with a box or a capsule, and of two capsules. Bullet sends these pairs (a
// ball landing on the floor or a crate, a limp body's head on the ground, limbs against each
// other) to its general GJK routine. A sphere is a point grown by its radius and a capsule a
// segment grown by its own, so the exact answer is the closest point of the box to the sphere's
// centre, or the closest points of two segments, for a fraction of the cost.

#include "engine/physics/ManifoldAlgorithm.h"

namespace engine::detail {

struct RoundContact {
    btVector3 normalOnB;  // world, unit, from the second shape toward the first
    btVector3 pointOnB;   // world, on the second shape's surface
    btScalar distance;    // between the surfaces; negative while they overlap
};

// Sphere-box, box-sphere, sphere-capsule, capsule-sphere or capsule-capsule (btSphereShape,
// btBoxShape with its margin inside its half extents, btCapsuleShape along any axis). False when
// the surfaces are farther apart than `threshold`.
bool RoundContacts(const btConvexShape& a, const btTransform& ta, const btConvexShape& b,
                   const btTransform& tb, btScalar threshold, RoundContact& out);

class RoundCollisionAlgorithm : public ManifoldAlgorithm {
public:
    RoundCollisionAlgorithm(btPersistentManifold* manifold,
                            const btCollisionAlgorithmConstructionInfo& ci,
                            const btCollisionObjectWrapper* body0,
                            const btCollisionObjectWrapper* body1);

    void processCollision(const btCollisionObjectWrapper* body0,
                          const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& dispatchInfo,
                          btManifoldResult* resultOut) override;

    struct CreateFunc : public btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithm* CreateCollisionAlgorithm(
            btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
            const btCollisionObjectWrapper* body1) override;
    };
};

// The pairs above, in both orders (also for the children of compound shapes). Sphere-sphere keeps
// Bullet's own routine, which is exact already, and capsule-box the routine of its own.
void RegisterRoundPairs(btCollisionDispatcher& dispatcher);

}  // namespace engine::detail
