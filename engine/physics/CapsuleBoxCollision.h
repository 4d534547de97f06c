#pragma once

// Contacts between a capsule and a box. Bullet has no routine of its own for the pair and falls
// back on GJK and EPA, which cost most of a step where fighters (capsules) stand on and push
// against boxes. This one is exact: the closest points of the capsule's segment and the solid
// box, or, with the segment inside the box, the axis of least penetration; a segment lying along
// a face gets a point at each end of its part over the face, so that a capsule on its side
// rests on two points from its first step instead of rocking while GJK gathers them.

#include "engine/physics/ManifoldAlgorithm.h"

namespace engine::detail {

// Closest points of segments p0..p1 and q0..q1 (either may have no length).
void ClosestSegmentSegment(const btVector3& p0, const btVector3& p1, const btVector3& q0,
                           const btVector3& q1, btVector3& onP, btVector3& onQ);

struct CapsuleBoxContact {
    btVector3 normalOnBox;  // world, unit, from the box toward the capsule
    btVector3 pointOnBox;   // world
    btScalar distance;      // between the surfaces; negative while they overlap
};

// The box is the shape with its margin (Bullet's boxes keep their margin inside the half
// extents). At most two contacts, those with a distance up to `threshold`; returns the count.
int CapsuleBoxContacts(const btCapsuleShape& capsule, const btTransform& capsuleWorld,
                       const btBoxShape& box, const btTransform& boxWorld, btScalar threshold,
                       CapsuleBoxContact out[2]);

class CapsuleBoxCollisionAlgorithm : public ManifoldAlgorithm {
public:
    CapsuleBoxCollisionAlgorithm(btPersistentManifold* manifold,
                                 const btCollisionAlgorithmConstructionInfo& ci,
                                 const btCollisionObjectWrapper* body0,
                                 const btCollisionObjectWrapper* body1, bool swapped);

    void processCollision(const btCollisionObjectWrapper* body0,
                          const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& dispatchInfo,
                          btManifoldResult* resultOut) override;

    struct CreateFunc : public btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithm* CreateCollisionAlgorithm(
            btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
            const btCollisionObjectWrapper* body1) override;
    };

private:
    bool swapped_;  // body0 is the box
};

// Makes the dispatcher use the routine above for capsule-box pairs, in both orders (also for the
// children of compound shapes, which the compound routine dispatches pair by pair).
void RegisterCapsuleBox(btCollisionDispatcher& dispatcher);

}  // namespace engine::detail
